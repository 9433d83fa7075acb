#pragma once
// Numbered schema migrations for the PostgreSQL store, applied at start. Every process takes the
// same advisory lock first, so ten processes started at once migrate once: the first applies what
// is missing, the others wait for it and then find nothing to do.
#include "server/store/PgPool.h"

#include <vector>

namespace server::pg {

struct Migration {
    int version;
    const char* name;
    const char* sql;  // fixed DDL, run as it stands
};

// The store's own migrations, oldest first.
const std::vector<Migration>& storeMigrations();

// Applies every migration newer than the database's, in one transaction under the lock; returns how
// many it applied. A database newer than this program (a version it does not know) is refused.
int migrate(Connection& c, const std::vector<Migration>& migrations);

}  // namespace server::pg
