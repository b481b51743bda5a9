#pragma once
#include "store/sqlite/database.h"

namespace cbn::svc::sqlite {

// Brings the database to the newest schema; each step runs once, in order,
// inside one transaction, and PRAGMA user_version records how far it got.
void migrate(Connection& conn);

}  // namespace cbn::svc::sqlite
