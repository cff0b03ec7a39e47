// The options record in the accounting database's registry table: read at start-up over the local
// options file, uploaded whole after the options editor.

#include "app/ServerCalls.h"
#include "app/fmMain.h"
#include "automation/Dispatch.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"

#include <QFile>
#include <QStringDecoder>

namespace kd {

namespace {

QString readQuery(const QString& recordName)
{
    return QStringLiteral("SELECT RData FROM SY_REGISTRY WHERE RName=") + quotedSql(recordName);
}

// The file as UTF-8 text in lines: a byte-order mark is skipped; CR LF, a lone CR and a lone LF
// each end a line; a break after the last line opens no further line.
QStringList readUtf8Lines(const QString& fileName)
{
    const QByteArray bytes = readFileWhole(fileName);

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        throw ConvertError(QStringLiteral("No mapping for the Unicode character exists in the target multi-byte code page"));
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);

    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\r', u'\n');
    if (text.isEmpty())
        return {};
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text.split(u'\n');
}

} // namespace

QString TfmMain::DBRegName(const QString& ARName) const
{
    return QStringLiteral("zUtilities.") + ARName + u'.' + AProdName;
}

void TfmMain::GetDBReg(ClientDataSet& ACDS, const QString& ARName)
{
    ACDS.setData(executeSql(BizApp, readQuery(DBRegName(ARName))));
}

void TfmMain::LoadOptionsFromDB()
{
    ClientDataSet record;
    ClientDataSet options;
    GetDBReg(record, QStringLiteral("Options"));
    if (record.recordCount() < 1)
        return;
    record.first();
    const QString text = record.fieldByName(QStringLiteral("RData"))->asString();
    // The stored text must be a packet before the local file is replaced.
    options.setData(packetFromXml(text.toUtf8()));
    SaveDataSetAsXMLFile(&options, sOptionPath);
}

void TfmMain::SaveToDBReg(const QString& AFileName, const QString& ARName)
{
    const QString name = DBRegName(ARName);
    // The file is read whole before the database is touched.
    const QStringList lines = readUtf8Lines(AFileName);
    QString data;
    for (const QString& line : lines)
        data += line + QStringLiteral("\r\n");

    ClientDataSet existing;
    existing.setData(executeSql(BizApp, readQuery(name)));

    Variant bizObject = oleCall(oleGet(BizApp, QStringLiteral("BizObjects")), QStringLiteral("Find"),
                                {QStringLiteral("System.Registry.OPF")});
    Variant main = oleCall(oleGet(bizObject, QStringLiteral("DataSets")), QStringLiteral("Find"), {QStringLiteral("Main")});
    if (existing.recordCount() > 0) {
        Variant param = oleCall(oleGet(bizObject, QStringLiteral("Params")), QStringLiteral("Find"), {QStringLiteral("RName")});
        olePut(param, QStringLiteral("Value"), name);
        oleCall(bizObject, QStringLiteral("Open"));
        oleCall(bizObject, QStringLiteral("Edit"));
        oleCall(main, QStringLiteral("Edit"));
    } else {
        oleCall(bizObject, QStringLiteral("New"));
    }

    auto put = [&main](const QString& field, const QString& property, const Variant& value) {
        olePut(oleCall(main, QStringLiteral("FindField"), {field}), property, value);
    };
    try {
        put(QStringLiteral("RName"), QStringLiteral("AsString"), name);
        put(QStringLiteral("RType"), QStringLiteral("Value"), Variant(std::int32_t(10)));
        put(QStringLiteral("RValue"), QStringLiteral("AsString"), QString());
        put(QStringLiteral("RData"), QStringLiteral("AsString"), data);
        oleCall(main, QStringLiteral("Post"));
        oleCall(bizObject, QStringLiteral("Save"));
    } catch (...) {
        // The business object is closed also when the work fails; the first error is the one reported.
        try {
            oleCall(bizObject, QStringLiteral("Close"));
        } catch (...) {
        }
        throw;
    }
    oleCall(bizObject, QStringLiteral("Close"));
}

} // namespace kd
