// What the instances of one service share beyond the metadata: settings of
// the whole service, the failed sign-ins the limiter counts and the events
// other rate limits count.
#include "store/postgres/postgres_metadata_store.h"
#include "store/postgres/transactions.h"

#include <algorithm>

namespace cbn::svc {

using pg::Connection;

std::string PostgresMetadataStore::shared_setting(const std::string& name, const std::string& value_if_new) {
  return write([&](Connection& c) {
    c.query("INSERT INTO service_settings (name, value) VALUES ($1, $2) ON CONFLICT (name) DO NOTHING",
            {name, value_if_new});
    return c.query("SELECT value FROM service_settings WHERE name = $1", {name}).text(0, 0);
  });
}

std::vector<std::int64_t> PostgresMetadataStore::failures_since(const std::string& key, std::int64_t since_s) {
  auto c = pool_.acquire();
  auto r = c->query("SELECT at_s FROM login_failures WHERE key = $1 AND at_s > $2 ORDER BY at_s, seq", {key, since_s});
  std::vector<std::int64_t> out;
  for (int i = 0; i < r.rows(); ++i) out.push_back(r.integer(i, 0));
  return out;
}

void PostgresMetadataStore::add_failures(const std::vector<std::string>& keys, std::int64_t at_s,
                                         std::int64_t forget_before_s) {
  auto c = pool_.acquire();
  // Appends only, so concurrent failures never conflict; old rows go on the way.
  c->exec("BEGIN");
  c->query("DELETE FROM login_failures WHERE at_s <= $1", {forget_before_s});
  for (const auto& key : keys) c->query("INSERT INTO login_failures (key, at_s) VALUES ($1, $2)", {key, at_s});
  c->exec("COMMIT");
}

void PostgresMetadataStore::clear_failures(const std::string& key) {
  auto c = pool_.acquire();
  c->query("DELETE FROM login_failures WHERE key = $1", {key});
}

std::int64_t PostgresMetadataStore::take_event(const std::string& key, int events, std::int64_t window_s,
                                               std::int64_t now_s) {
  // Serializable: of two instances counting the last free event of a key at
  // once, one starts again and finds the window full.
  return write([&](Connection& c) -> std::int64_t {
    // Rows of every key go a day after (or once past a longer window).
    c.query("DELETE FROM rate_events WHERE at_s <= $1", {now_s - std::max<std::int64_t>(window_s, 24 * 60 * 60)});
    auto r = c.query("SELECT at_s FROM rate_events WHERE key = $1 AND at_s > $2 ORDER BY at_s, seq LIMIT $3",
                     {key, now_s - window_s, std::int64_t{events}});
    if (r.rows() >= events) return std::max<std::int64_t>(1, r.integer(0, 0) + window_s - now_s);
    c.query("INSERT INTO rate_events (key, at_s) VALUES ($1, $2)", {key, now_s});
    return 0;
  });
}

}  // namespace cbn::svc
