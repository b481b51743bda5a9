/*
 * Opens both pools and builds the stores before migrating the schema, so a store's constructor
 * must not count on up-to-date tables.
 */
#include "store/postgres/postgres_stores.h"

#include "store/postgres/schema.h"

namespace cbn::svc {

PostgresStores::PostgresStores(const std::string& url, std::size_t connections, std::size_t token_batches_in_flight)
    : pool(url, connections),
      lookups(url, token_batches_in_flight, "SET plan_cache_mode = force_generic_plan"),
      meta(pool, lookups, token_batches_in_flight) {
  auto conn = pool.acquire();
  pg::migrate(*conn);
}

}  // namespace cbn::svc
