// The options store: key/value records in a client-dataset packet file, and the XML writers under it.

#include "support/ExAppUtils.h"

#include "core/CodePage.h"
#include "core/Errors.h"
#include "core/FileIO.h"
#include "core/Text.h"
#include "data/ClientDataSet.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace kd {

QList<FieldDef> OptionFields()
{
    FieldDef seq = FieldDef::of(QStringLiteral("SEQ"), FieldType::Integer);
    FieldDef type = FieldDef::string(QStringLiteral("TYPE"), 10);
    type.displayLabel = QStringLiteral("Type");
    type.defaultValue = Variant(QStringLiteral("String"));
    FieldDef description = FieldDef::string(QStringLiteral("DESCRIPTION"), 200);
    description.displayLabel = QStringLiteral("Description");
    FieldDef content = FieldDef::of(QStringLiteral("CONTENT"), FieldType::Blob);
    content.displayLabel = QStringLiteral("Content");
    return {seq, type, description, content};
}

namespace {

const int kMaxSeq = 99999;

QString quoted(const QString& text)
{
    QString inner = text;
    inner.replace(u'\'', QStringLiteral("''"));
    return u'\'' + inner + u'\'';
}

// What tells one state of a file from another without reading it. Any change of the contents moves the
// modification time; ctime catches a writer that puts the old modification time back; a replaced file
// (this program writes by rename) has another inode.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    bool operator==(const FileIdentity& o) const
    {
        return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec
               && modified.tv_nsec == o.modified.tv_nsec && changed.tv_sec == o.changed.tv_sec
               && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// A file changed this recently may change again within the same tick of the file system's clock without
// its times moving, so its packet is not kept. Local file systems stamp times to a few milliseconds.
const qint64 kSettleNanoseconds = 100 * 1000 * 1000;

qint64 nanoseconds(const timespec& t)
{
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

struct OptionIndex;

// The last options file parsed. Every read still asks the file system; only an unchanged file is served
// from here. A file that fails to load is never kept, so it fails at every read.
struct PacketCache {
    QString path;
    FileIdentity identity;
    DataPacketPtr packet;
    std::shared_ptr<const OptionIndex> options;     // what ReadOption finds in that packet
};

PacketCache& packetCache()
{
    static PacketCache cache;
    return cache;
}

DataPacketPtr parsePacketFile(const QString& fileName)
{
    const QByteArray bytes = readFileWhole(fileName);
    try {
        return packetFromXml(bytes);
    } catch (const Error& e) {
        throw DataSetError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, e.text()));
    }
}

// The packet of the file as it is now: from the cache while the file is the one parsed last and
// unchanged (a stat), otherwise read and parsed. Every failure names the file.
DataPacketPtr packetOfFile(const QString& fileName)
{
    PacketCache& cache = packetCache();
    struct stat st{};
    const bool known = ::stat(QFile::encodeName(fileName).constData(), &st) == 0 && S_ISREG(st.st_mode);
    FileIdentity identity;
    if (known) {
        identity = {st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim};
        if (cache.packet && cache.path == fileName && cache.identity == identity)
            return cache.packet;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    DataPacketPtr packet;
    try {
        packet = parsePacketFile(fileName);
    } catch (...) {
        if (cache.path == fileName) {
            cache.packet.reset();
            cache.options.reset();
        }
        throw;
    }
    const qint64 lastChange = std::max(nanoseconds(identity.modified), nanoseconds(identity.changed));
    const bool settled = known && nanoseconds(now) - lastChange > kSettleNanoseconds;
    if (settled) {
        cache.path = fileName;
        cache.identity = identity;
        cache.packet = packet;
        cache.options.reset();
    } else if (cache.path == fileName) {
        cache.packet.reset();
        cache.options.reset();
    }
    return packet;
}

// Puts a file's packet into the dataset. Every failure names the file.
void setFilePacket(ClientDataSet& ds, const DataPacketPtr& packet, const QString& fileName)
{
    try {
        ds.setData(packet);
    } catch (const Error& e) {
        throw DataSetError(QStringLiteral("Cannot read file \"%1\". %2").arg(fileName, e.text()));
    }
}

// Loads a packet file into the dataset. Every failure names the file.
void loadPacketFile(ClientDataSet& ds, const QString& fileName)
{
    setFilePacket(ds, packetOfFile(fileName), fileName);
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
    ds.setFilter(QStringLiteral("Upper(Description)=%1 ").arg(quoted(upperAZ(key))));
    ds.setFiltered(true);
    ds.first();
}

// What the key filter finds in a packet, for every key at once: each key's content in the first
// record (in file order) whose description matches it as the filter compares them. A day's Verify
// asks a few options per line; the file is still looked at for each of them (packetOfFile).
struct OptionIndex {
    QHash<QString, QString> contents;   // upperAZ(description) -> content
};

OptionIndex indexOptions(const DataPacketPtr& packet, const QString& fileName)
{
    ClientDataSet ds;
    setFilePacket(ds, packet, fileName);
    Field* description = requireField(ds, QStringLiteral("Description"), fileName);
    Field* content = requireField(ds, QStringLiteral("Content"), fileName);
    OptionIndex index;
    for (ds.first(); !ds.eof(); ds.next()) {
        const QString key = upperAZ(description->asString());
        if (!index.contents.contains(key))
            index.contents.insert(key, content->asString());
    }
    return index;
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
    const DataPacketPtr packet = packetOfFile(fileName);
    PacketCache& cache = packetCache();
    const bool kept = cache.packet == packet;
    std::shared_ptr<const OptionIndex> index = kept ? cache.options : nullptr;
    if (!index) {
        index = std::make_shared<const OptionIndex>(indexOptions(packet, fileName));
        if (kept)
            cache.options = index;
    }
    return Variant(index->contents.value(upperAZ(key)));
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
                              .arg(fileName, reader.errorString(), QString::number(reader.lineNumber()),
                                   QString::number(reader.columnNumber())));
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
