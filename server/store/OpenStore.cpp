/*
 * Picks the store from the address and builds the boards that go with it, so the caller works with
 * both through their base types.
 */
#include "server/store/OpenStore.h"

#include "server/store/PgStore.h"
#include "server/store/SqliteStore.h"

namespace server {

bool isPostgresAddress(const std::string& spec) {
    return spec.rfind("postgresql://", 0) == 0 || spec.rfind("postgres://", 0) == 0;
}

OpenedStore openStore(const std::string& spec, const std::string& dataDir, int connections) {
    OpenedStore o;
    if (spec.empty()) {
        o.store = std::make_unique<SqliteStore>(dataDir, connections);
        o.boards = std::make_unique<Boards>();
        return o;
    }
    if (!isPostgresAddress(spec)) throw StoreError("--store takes a postgresql:// address");
    auto pg = std::make_unique<PgStore>(spec, connections);
    // Built while pg still owns the store. The move below hands over the pointer, not the object,
    // so the reference stays good.
    o.boards = std::make_unique<PgBoards>(*pg);
    o.store = std::move(pg);
    return o;
}

}  // namespace server
