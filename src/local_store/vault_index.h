#pragma once
// The vault index file, its per-user MAC key and the entry MAC. None of these
// take the index lock: their callers hold it.
#include <cstdint>
#include <string>
#include <vector>

#include "local_store/app_handle.h"
#include "local_store/records.h"
#include "local_store/result.h"

namespace cbn::local_store {

Result<VaultIndex> read_index(const AppHandle& app);
// Stamps a copy and replaces the index file; the caller's index is untouched.
Result<void> write_index(const AppHandle& app, const VaultIndex& index);
// A copy with every colour cleared and every entry MAC recomputed.
Result<VaultIndex> stamp_index_for_write(const AppHandle& app, const VaultIndex& index);
Result<std::vector<std::uint8_t>> load_or_create_mac_key(const AppHandle& app);
// Base64 of HMAC-SHA256 over id|title|eph_classical|eph_pq|wrapped_dek.
std::string compute_entry_mac(const std::vector<std::uint8_t>& key, const LocalVaultMeta& meta);

}  // namespace cbn::local_store
