#pragma once
// The statement that looks up a batch of tokens, and the reading of its
// rows: shared by the lookups that wait on a thread and those an event loop
// drives.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/postgres/database.h"
#include "store/records.h"

namespace cbn::svc::pg {

// One parameter: the hashes as a text[] literal (token_hash_array).
extern const char* const kTokenBatchSql;

// The text[] literal of the hashes, each once.
std::string token_hash_array(const std::vector<const std::string*>& hashes);

// Each lookup's principal from the statement's rows: none for a token that
// is unknown, of the other kind or expired at the lookup's own time.
class TokenRows {
 public:
  explicit TokenRows(const Result& r);
  std::optional<Principal> principal(const std::string& token_hash, TokenKind kind, std::int64_t now_us) const;

 private:
  const Result& r_;
  std::unordered_map<std::string, int> rows_;
};

}  // namespace cbn::svc::pg
