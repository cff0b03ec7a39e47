#pragma once

// What the units of the server's SQLite layer share beyond Sql.h: the query guard that the
// connection installs, and a column's value in the type of its field. Only those units include it.

#include "kelvra/Sql.h"

#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace kd::kelvra {

// SqlQuery.cpp: the authorizer through which Execute's guard judges each action, and the
// settings every connection is opened with (an empty result when all of them hold).
int queryAuthorizer(void* p, int action, const char* arg1, const char* arg2, const char*, const char*);
QString restrictConnection(sqlite3* db, QueryGuard& guard);

// SqlStatement.cpp
Variant columnValue(sqlite3_stmt* stmt, int col, const FieldDef& field);

} // namespace kd::kelvra
