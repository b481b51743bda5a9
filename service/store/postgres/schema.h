#pragma once
#include "store/postgres/database.h"

namespace cbn::svc::pg {

// Brings the database to the newest schema; each step runs once, in order,
// in its own transaction, and the table cbn_schema records how far it got.
// Instances that start at once wait for each other on an advisory lock.
void migrate(Connection& conn);

}  // namespace cbn::svc::pg
