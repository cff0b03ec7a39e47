#pragma once

#include <QByteArray>
#include <QString>

namespace kd::kelvra {

class Db;

// Creates a company database at path: the empty schema, or the demo company. Fails (OleError)
// when the file is there already or cannot be created.
void createCompany(const QString& path, bool demo);
// Fills an empty company database with the demo company.
void loadDemoData(Db& db);
// The demo company's options file: the XML data packet of the options store, indented two blanks
// per level, lines ended by CR LF.
QByteArray demoOptionsXml();
// Re-indents an XML text two blanks per level, every element on a line of its own, CR LF line
// ends and one after the last line.
QByteArray indentXml(const QByteArray& xml);

} // namespace kd::kelvra
