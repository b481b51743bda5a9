#include "store/postgres/token_batch.h"

#include <algorithm>

namespace cbn::svc::pg {

// Kind and expiry are checked per lookup (TokenRows), each against its own
// time. The plan is kept for every batch (see PostgresStores), so it must
// not depend on the tables' sizes: each token's user is read by its key
// (OFFSET 0 keeps the planner from turning that into a join that may read
// the whole users table).
const char* const kTokenBatchSql =
    "SELECT t.token_hash, t.kind, t.expires_at, u.id, u.username, u.vaults_revision FROM tokens t "
    "CROSS JOIN LATERAL (SELECT id, username, vaults_revision FROM users WHERE id = t.user_id OFFSET 0) u "
    "WHERE t.token_hash = ANY($1::text[])";

std::string token_hash_array(const std::vector<const std::string*>& hashes) {
  std::vector<const std::string*> once;
  once.reserve(hashes.size());
  for (const std::string* h : hashes) {
    if (std::none_of(once.begin(), once.end(), [&](const std::string* o) { return *o == *h; })) once.push_back(h);
  }
  std::string out = "{";
  for (const std::string* h : once) {
    if (out.size() > 1) out += ',';
    out += '"';
    for (const char ch : *h) {
      if (ch == '"' || ch == '\\') out += '\\';
      out += ch;
    }
    out += '"';
  }
  out += '}';
  return out;
}

TokenRows::TokenRows(const Result& r) : r_(r) {
  for (int i = 0; i < r.rows(); ++i) rows_.emplace(r.text(i, 0), i);
}

std::optional<Principal> TokenRows::principal(const std::string& token_hash, TokenKind kind,
                                              std::int64_t now_us) const {
  const auto it = rows_.find(token_hash);
  if (it == rows_.end()) return std::nullopt;
  const int i = it->second;
  const char* kind_text = kind == TokenKind::access ? "access" : "refresh";
  if (r_.text(i, 1) != kind_text || r_.integer(i, 2) <= now_us) return std::nullopt;
  return Principal{r_.text(i, 3), r_.text(i, 4), r_.integer(i, 5)};
}

}  // namespace cbn::svc::pg
