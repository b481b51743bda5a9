#include "store/postgres/postgres_stores.h"

#include "store/postgres/schema.h"

namespace cbn::svc {

PostgresStores::PostgresStores(const std::string& url, std::size_t connections) : pool(url, connections) {
  auto conn = pool.acquire();
  pg::migrate(*conn);
}

}  // namespace cbn::svc
