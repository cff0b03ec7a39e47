// The options store: key/value records in a client-dataset packet file, and the XML writers under it.

#include "support/ExAppUtils.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "data/ClientDataSet.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <fcntl.h>
#include <unistd.h>

namespace kd {

namespace {

const int kMaxSeq = 99999;

// Upper-cases the letters a to z only, as the key match asks.
QString upperAscii(const QString& text)
{
    QString result = text;
    for (QChar& c : result) {
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 'a' + 'A');
    }
    return result;
}

QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// Loads a packet file into the dataset. Every failure names the file.
void loadPacketFile(ClientDataSet& ds, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw FileError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw FileError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, file.errorString()));
    try {
        ds.setData(packetFromXml(bytes));
    } catch (const Error& e) {
        throw DataSetError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, e.text()));
    }
}

Field* requireField(ClientDataSet& ds, const QString& fieldName, const QString& fileName)
{
    Field* field = ds.findField(fieldName);
    if (!field)
        throw DataSetError(QStringLiteral("Cannot read file \"%1\". Field '%2' not found").arg(fileName, fieldName));
    return field;
}

// Switches the key filter on; the current record is then the first match in file order.
void filterByKey(ClientDataSet& ds, const QString& key)
{
    ds.setFilter(QStringLiteral("Upper(Description)=%1 ").arg(quoted(upperAscii(key))));
    ds.setFiltered(true);
    ds.first();
}

// CR LF for every line break between elements. Breaks inside values are character references, so every
// raw LF left is one the indenting put there (or one in character data, which XML reads back as LF).
QByteArray withCrLf(const QByteArray& text)
{
    QByteArray result = text;
    result.replace("\r\n", "\n");
    result.replace('\r', "\n");
    while (result.endsWith('\n'))
        result.chop(1);
    result.replace("\n", "\r\n");
    result.append("\r\n");
    return result;
}

} // namespace

Variant ReadOption(const QString& fileName, const QString& key)
{
    ClientDataSet ds;
    loadPacketFile(ds, fileName);
    requireField(ds, QStringLiteral("Description"), fileName);
    Field* content = requireField(ds, QStringLiteral("Content"), fileName);
    filterByKey(ds, key);
    const QString text = ds.isEmpty() ? QString() : content->asString();
    ds.setFiltered(false);
    return Variant(text);
}

void WriteOption(const QString& fileName, const QString& key, const Variant& value, const QString& typeName)
{
    ClientDataSet ds;
    loadPacketFile(ds, fileName);
    requireField(ds, QStringLiteral("Description"), fileName);
    Field* content = requireField(ds, QStringLiteral("Content"), fileName);
    const QByteArray bytes = toAnsi(value.isEmptyOrNull() ? QString() : value.toString());

    filterByKey(ds, key);
    if (ds.isEmpty()) {
        ds.setFiltered(false);
        Field* seq = requireField(ds, QStringLiteral("Seq"), fileName);
        Field* type = requireField(ds, QStringLiteral("Type"), fileName);
        Field* description = ds.findField(QStringLiteral("Description"));
        Variant next;
        GetNextFreeNumber(&ds, QStringLiteral("Seq"), next);
        ds.append();
        seq->setValue(Variant(next.toInt()));
        type->setAsString(typeName);
        description->setAsString(key);
        content->setAsBytes(bytes);
    } else {
        ds.edit();
        content->setAsBytes(bytes);
    }
    ds.post();
    ds.setFiltered(false);
    SaveDataSetAsXMLFile(&ds, fileName);
}

void GetNextFreeNumber(ClientDataSet* dataSet, const QString& fieldName, Variant& result)
{
    const QStringList lines = GetFieldValuesText(dataSet, fieldName).split(QStringLiteral("\r\n"));
    QSet<QString> taken;
    for (const QString& line : lines)
        taken.insert(line.toUpper());
    for (int i = 1; i <= kMaxSeq; ++i) {
        if (!taken.contains(QString::number(i))) {
            result = Variant(i);
            return;
        }
    }
}

QString GetFieldValuesText(ClientDataSet* dataSet, const QString& fieldName)
{
    Field* field = dataSet->fieldByName(fieldName);
    QString text;
    dataSet->first();
    while (!dataSet->eof()) {
        text += field->value().toString();
        text += QStringLiteral("\r\n");
        dataSet->next();
    }
    return text;
}

void SaveDataSetAsXMLFile(ClientDataSet* dataSet, const QString& fileName)
{
    if (!dataSet->active())
        throw DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
    dataSet->checkBrowseMode();
    dataSet->mergeChangeLog();
    const QByteArray xml = withCrLf(dataSet->xmlData().trimmed());

    QString target = fileName;
    if (fileName.trimmed().isEmpty()) {
        const QString program = ProgramFilePath();
        const QFileInfo info(program);
        // On Linux the program usually has no extension, and the packet must never replace the program.
        if (info.suffix().isEmpty())
            throw FileError(QStringLiteral("Cannot create file \"%1\". It is the program's own file").arg(program));
        target = program.left(program.size() - info.suffix().size() - 1);
    }
    SaveFormattedXML(QString::fromUtf8(xml), target);
}

void SaveFormattedXML(const QString& xmlText, const QString& fileName)
{
    QXmlStreamReader reader(xmlText);
    reader.setNamespaceProcessing(false);
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);

    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartDocument: {
            // Written as UTF-8 always, so the declaration says UTF-8; version and standalone are kept.
            const QString version =
                reader.documentVersion().isEmpty() ? QStringLiteral("1.0") : reader.documentVersion().toString();
            if (reader.isStandaloneDocument())
                writer.writeStartDocument(version, true);
            else
                writer.writeStartDocument(version);
            break;
        }
        case QXmlStreamReader::DTD:
            writer.writeDTD(reader.text().toString());
            break;
        case QXmlStreamReader::StartElement:
            writer.writeStartElement(reader.qualifiedName().toString());
            for (const QXmlStreamAttribute& attribute : reader.attributes())
                writer.writeAttribute(attribute.qualifiedName().toString(), attribute.value().toString());
            break;
        case QXmlStreamReader::EndElement:
            writer.writeEndElement();
            break;
        case QXmlStreamReader::Characters:
            if (reader.isCDATA())
                writer.writeCDATA(reader.text().toString());
            else if (!reader.isWhitespace())
                writer.writeCharacters(reader.text().toString());
            break;
        case QXmlStreamReader::Comment:
            writer.writeComment(reader.text().toString());
            break;
        case QXmlStreamReader::ProcessingInstruction:
            writer.writeProcessingInstruction(reader.processingInstructionTarget().toString(),
                                              reader.processingInstructionData().toString());
            break;
        case QXmlStreamReader::EntityReference:
            writer.writeEntityReference(reader.name().toString());
            break;
        case QXmlStreamReader::EndDocument:
            writer.writeEndDocument();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw FormatError(QStringLiteral("Cannot write file \"%1\". The XML text is not valid: %2 (line %3, column %4)")
                              .arg(fileName, reader.errorString())
                              .arg(reader.lineNumber())
                              .arg(reader.columnNumber()));
    writeFileWhole(fileName, withCrLf(out));
}

bool CheckCommonOptionsWritable(const QString& optionsName)
{
    // Relative on purpose: the probe tests the current directory's "Common" folder.
    const QByteArray probe = QFile::encodeName(QStringLiteral("Common/chk.tmp"));
    const int fd = ::open(probe.constData(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    ::unlink(probe.constData());
    ::close(fd);

    const QString optionsPath = QStringLiteral("Common/") + optionsName;
    try {
        QString icon = ReadOption(optionsPath, QStringLiteral("Icon")).toStringOrEmpty();
        if (icon.trimmed().isEmpty())
            icon = QStringLiteral("0");
        WriteOption(optionsPath, QStringLiteral("Icon"), Variant(icon), QStringLiteral("Blob"));
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace kd
