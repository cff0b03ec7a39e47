/*
 * Shared helpers for the support tests: raw file reads and writes, a hand-written options packet
 * and a reader that parses it back into rows, a current-directory switch, and comparison and
 * printing of rows for gtest. A typical test writes a packet with optionsXml and writeBytes, runs
 * the code under test, then compares readRows or readBytes with what it expects. OptionRow is the
 * common shape for both the writer and the reader.
 */
#pragma once

#include "core/Errors.h"
#include "data/ClientDataSet.h"
#include "support/ExAppUtils.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <gtest/gtest.h>

#include <unistd.h>

namespace kdtest {

// A file that cannot be opened reads as "<missing>", which differs from an empty file and lets
// before/after comparisons include absent files.
inline QByteArray readBytes(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<missing>");
    return f.readAll();
}

// Truncate makes shorter content replace longer content. A failed ASSERT here returns only from
// this helper, not from the calling test.
inline void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// One record of the options store, used both to build packets and to hold what readRows returns.
struct OptionRow {
    int seq;            // < 0: no SEQ attribute
    QString type;
    QString description;
    QByteArray content;
};

// An options packet written by hand, on one line, as another writer might leave it.
inline QByteArray optionsXml(const QList<OptionRow>& rows)
{
    // Fixed field layout: SEQ as an integer, TYPE of width 10, DESCRIPTION of width 200 and
    // CONTENT as binary; rows follow as attributes in ROWDATA.
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?><DATAPACKET Version=\"2.0\">"
                     "<METADATA><FIELDS><FIELD attrname=\"SEQ\" fieldtype=\"i4\"/>"
                     "<FIELD attrname=\"TYPE\" fieldtype=\"string\" WIDTH=\"10\"/>"
                     "<FIELD attrname=\"DESCRIPTION\" fieldtype=\"string\" WIDTH=\"200\"/>"
                     "<FIELD attrname=\"CONTENT\" fieldtype=\"bin.hex\" SUBTYPE=\"Binary\"/>"
                     "</FIELDS><PARAMS/></METADATA><ROWDATA>";
    for (const OptionRow& r : rows) {
        xml += "<ROW";
        if (r.seq >= 0)
            xml += " SEQ=\"" + QByteArray::number(r.seq) + "\"";
        // toHtmlEscaped escapes &, <, > and ", so quotes in a value cannot end the attribute
        // early.
        xml += " TYPE=\"" + r.type.toHtmlEscaped().toUtf8() + "\"";
        xml += " DESCRIPTION=\"" + r.description.toHtmlEscaped().toUtf8() + "\"";
        // Content is written as base64, so any bytes fit in the attribute.
        xml += " CONTENT=\"" + r.content.toBase64() + "\"/>";
    }
    xml += "</ROWDATA></DATAPACKET>";
    return xml;
}

// The records of an options file, in file order.
inline QList<OptionRow> readRows(const QString& path)
{
    // The packet is parsed the way the program reads it. A null SEQ becomes -1, which matches the
    // seq < 0 convention, so rows written without SEQ compare equal.
    kd::ClientDataSet ds;
    ds.setData(kd::packetFromXml(readBytes(path)));
    QList<OptionRow> rows;
    for (ds.first(); !ds.eof(); ds.next()) {
        kd::Field* seq = ds.fieldByName("SEQ");
        rows.append({seq->isNull() ? -1 : seq->asInteger(), ds.fieldByName("TYPE")->asString(),
                     ds.fieldByName("DESCRIPTION")->asString(), ds.fieldByName("CONTENT")->asBytes()});
    }
    return rows;
}

// An empty options table with the store's four fields.
inline void defineOptionFields(kd::ClientDataSet& ds)
{
    ds.fieldDefs() = kd::OptionFields();
}

// Runs the test body in another current directory and goes back afterwards.
class CurrentDir {
public:
    // The old directory is restored in the destructor, so it also comes back when an assertion
    // leaves the scope early.
    explicit CurrentDir(const QString& dir) : m_old(QDir::currentPath()) { QDir::setCurrent(dir); }
    ~CurrentDir() { QDir::setCurrent(m_old); }

private:
    QString m_old;
};

// An effective user id of 0 is root, for whom permission bits do not block writes.
inline bool runningAsRoot()
{
    return ::geteuid() == 0;
}

// Lists hidden entries too, sorted by name and without . and ..; a missing folder gives an empty
// list.
inline QStringList entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Needed by EXPECT_EQ on single rows and on lists of rows.
inline bool operator==(const OptionRow& a, const OptionRow& b)
{
    return a.seq == b.seq && a.type == b.type && a.description == b.description && a.content == b.content;
}

inline std::ostream& operator<<(std::ostream& os, const OptionRow& r)
{
    // Content is printed raw, so binary bytes appear unescaped in failure output.
    return os << "{" << r.seq << ", " << r.type.toStdString() << ", " << r.description.toStdString() << ", "
              << r.content.toStdString() << "}";
}

} // namespace kdtest

// Declared at global scope so that gtest messages can print QString. The quotes make leading and
// trailing blanks visible.
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << '"' << s.toStdString() << '"';
}
