#pragma once
// The file forms of the store's records: readers (strict, with the reader's
// messages) and writers (pretty or compact, keys in declared order).
#include <string>
#include <string_view>

#include "local_store/records.h"
#include "local_store/result.h"

namespace cbn::local_store {

// Each reader takes the whole text, which must hold exactly one value.
Result<LocalStoreConfig> parse_config(std::string_view text);
Result<LocalStoreMeta> parse_meta(std::string_view text);
Result<VaultIndex> parse_vault_index(std::string_view text);
Result<IndexMacKeyFile> parse_mac_key_file(std::string_view text);
Result<LocalProfile> parse_profile(std::string_view text);
// Works on raw bytes: a string that is not UTF-8 is a JSON error.
Result<LocalVaultMeta> parse_vault_meta(std::string_view bytes);

std::string serialize_config(const LocalStoreConfig& config);     // pretty
std::string serialize_meta(const LocalStoreMeta& meta);           // pretty
std::string serialize_vault_index(const VaultIndex& index);       // pretty
std::string serialize_mac_key_file(const IndexMacKeyFile& file);  // compact
std::string serialize_profile(const LocalProfile& profile, bool pretty);
std::string serialize_vault_meta(const LocalVaultMeta& meta, bool pretty);

}  // namespace cbn::local_store
