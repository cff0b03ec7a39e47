#pragma once

#include "core/Variant.h"
#include "data/DataPacket.h"

#include <QChar>
#include <QString>

struct ifaddrs;   // <ifaddrs.h>

namespace kd {

class ClientDataSet;
class GridView;   // widgets/GridView.h

// ---- options store
//
// The options file is a client-dataset packet (SEQ, TYPE, DESCRIPTION, CONTENT) in XML form. Every read
// looks at the file afresh (a file unchanged since it was last parsed costs a stat, not a parse); every
// write loads it, changes one record and replaces the whole file.
// Keys match without regard to the case of a-z; the first matching record in file order wins.

// The options file's fields: SEQ (integer), TYPE (text 10, "String" for a new record), DESCRIPTION
// (text 200, the key) and CONTENT (blob, the value), with the editor's labels. Whatever makes or
// edits an options file takes its table from here.
QList<FieldDef> OptionFields();

// The CONTENT of the first record whose key matches, as text; the empty text when none matches.
// A missing file, a file that is not a packet or lacks a field used: an error naming the file.
Variant ReadOption(const QString& fileName, const QString& key);
// Sets CONTENT of the first matching record, or appends a record (next free SEQ, the type name, the key
// as given). The file is rewritten whole; a failed call leaves it as it was.
void WriteOption(const QString& fileName, const QString& key, const Variant& value, const QString& typeName);
// The smallest number from 1 to 99999 that is not the text of the field in any record; when every one is
// taken the result keeps its value.
void GetNextFreeNumber(ClientDataSet* dataSet, const QString& fieldName, Variant& result);
// The field's value of every record, one line each, every line ended by CR LF. Leaves the cursor past
// the last record; a null value fails with the conversion error.
QString GetFieldValuesText(ClientDataSet* dataSet, const QString& fieldName);
// Merges pending changes and writes the dataset's packet, indented, replacing the file. A blank name
// stands for the program's own path without its extension.
void SaveDataSetAsXMLFile(ClientDataSet* dataSet, const QString& fileName);
// Re-indents an XML text (two blanks a level, every element on its own line, CR LF) and writes it as
// UTF-8, replacing the file.
void SaveFormattedXML(const QString& xmlText, const QString& fileName);
// True when a probe file can be made in "Common" of the current directory and the options file of that
// name there can be read and rewritten. Never fails.
bool CheckCommonOptionsWritable(const QString& optionsName);

// ---- version information of a program file (empty name: the program's own file)
QString GetVersionInfoValue(const QString& key, const QString& fileName = QString());
// No record: the outputs keep their values. Otherwise they are set from "FileVersion" (0 when missing).
void GetFileVersionParts(const QString& fileName, int& major, int& minor, int& release, int& build);
// "Version %d.%d.%d (%d)"
QString GetVersionCaption(const QString& fileName = QString());
// The program's own file: QCoreApplication::applicationFilePath(), or /proc/self/exe without one.
QString ProgramFilePath();

// ---- field picker and row marking

// Item `index` (from 0) of `value` split at `delimiter`; an item that starts with a double quote runs to
// its closing quote ("" inside stands for one). The empty text when there are fewer items; a negative
// index fails with "List index out of bounds (%d)".
QString ValueOfStr(const QString& value, int index, QChar delimiter);
// Sets "CHECKED" of every record to `value`, one post per record, and returns to the record it stood on.
void MarkAllRows(const QString& value, ClientDataSet* dataSource);
// Sets "CHECKED" of every selected row of the view, and of the record under the cursor when the view
// focuses its row again.
void MarkSelectedRows(const QString& value, ClientDataSet* dataSource, GridView* view);

} // namespace kd

class QLabel;

namespace kd {

// ---- the options editor and the about box (modal; they return when closed)

// Edits the options file at the path; it is written after every posted change and on close. A file
// that cannot be loaded closes the editor unwritten and its error is raised here.
void ShowOptions(const QString& optionPath);
// Shows the about box with the history file, relative to the program folder ("Common/History.rtf").
// A missing history file fails with the file-open error before the box is shown.
void ShowAbout(const QString& historyFile);

// ---- machine details for the about box

// "<name> <major>.<minor> (Build <build>: <pack>)", "(Build <build>)" without a pack text, or
// "<name> <major>.<minor>" for a family other than 1 and 2; family 1 shows the build's low 16 bits.
QString FormatOSVersion(const QString& name, int family, int major, int minor, int build,
                        const QString& servicePack);
// The family's name: 1 "Windows 95", 2 "Windows NT", any other "Windows".
QString OSFamilyName(int family);
// The running kernel's caption, from uname: its name, the numbers of its release and what follows them.
QString OSVersionCaption();
void SetOSVersionCaption(QLabel* label);

// Total physical memory in kilobytes, "#,###" in the regional format, then " KB".
QString PhysicalMemoryText(quint64 totalBytes);
quint64 TotalPhysicalMemory();   // 0 when unknown
void SetPhysicalMemoryCaption(QLabel* label);

// "Serial No : HHHH-LLLL" of a 32-bit serial number.
QString VolumeSerialText(quint32 serial);
// The file system identifier of the volume holding the path (statvfs f_fsid), 0 when unavailable.
quint32 VolumeSerialNumber(const QString& rootPath);
void SetVolumeSerialCaption(const QString& rootPath, QLabel* label);

// The machine's IPv4 address, dotted decimal: the first address of a network interface that is not
// a loopback one, else the first address of the machine's host name; empty when there is none.
QString GetLocalIPAddress();
// The first IPv4 address in an interface list (getifaddrs) that is not a loopback one; empty when
// there is none.
QString FirstInterfaceIPv4(const ::ifaddrs* list);

// At most `maximum` characters: the head, "..." and the tail (see the about box's title).
QString ShortenMiddle(const QString& text, int maximum);

// The plain text of an RTF document: groups, control words and hidden destinations stripped,
// \par and \line as line breaks, \'hh and \uN decoded. A text that is not RTF is returned as it is.
QString RtfToPlainText(const QByteArray& rtf);

} // namespace kd
