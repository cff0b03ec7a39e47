#pragma once

#include "kelvra/Sql.h"

namespace kd::kelvra {

// Creates the tables of an empty company database (in one transaction) and switches the file to
// write-ahead logging so that several server objects can work on it at once.
//
// Storage: money and quantity columns (DECIMAL(p,s)) hold exact integer units of their scale
// (DocAmt 1250 is 12.50); DATE columns hold "yyyy-MM-dd" text; flags are "T"/"F".
void createSchema(Db& db);

} // namespace kd::kelvra
