#pragma once
// The one place a store is chosen: SQLite in the data folder (the default, one process), or
// PostgreSQL for several processes on one database (`--store postgresql://...`).
#include "server/boards/Boards.h"
#include "server/store/Store.h"

#include <memory>
#include <string>

namespace server {

struct OpenedStore {
    std::unique_ptr<Store> store;
    std::unique_ptr<Boards> boards;   // for SQLite, loaded by the caller from the store
};

// Whether `spec` names a PostgreSQL database.
bool isPostgresAddress(const std::string& spec);

// spec: empty for SQLite in dataDir, else a postgresql:// address. connections: the most the
// store opens at once. Throws StoreError (StoreUnavailable when the database cannot be reached).
OpenedStore openStore(const std::string& spec, const std::string& dataDir, int connections);

}  // namespace server
