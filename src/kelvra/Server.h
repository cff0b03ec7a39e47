#pragma once

#include "core/Variant.h"

#include <memory>

namespace kd::kelvra {

class Db;

// The server object of "Kelvra.BizApp" on the database of the current session (Session.h), with
// a connection of its own. Without a session IsLogin is false and DBManager and BizObjects fail
// with "No user is logged in to Kelvra"; when the session's database does not open, all three fail
// with the reason, naming the file. KELVRA_QUERY_TIME_LIMIT sets the seconds an Execute statement
// may run (60 when unset).
DispatchPtr createBizApp();
// The same on a database given directly, for the admin tool and the demo company.
DispatchPtr createBizApp(std::shared_ptr<Db> db);

} // namespace kd::kelvra
