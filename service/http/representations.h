#pragma once
// How records look on the wire: snake_case JSON.
#include <nlohmann/json.hpp>

#include "domain/accounts.h"
#include "domain/vaults.h"
#include "store/records.h"

namespace cbn::svc::http {

nlohmann::json vault_json(const VaultRecord& v);         // list entry
nlohmann::json vault_detail_json(const VaultRecord& v);  // with the envelope and current version
nlohmann::json version_json(const VersionRecord& r);
nlohmann::json attachment_json(const AttachmentRecord& a);
nlohmann::json storage_json(const StorageSummary& s);
nlohmann::json argon2_json(const Argon2Params& p);
nlohmann::json key_bundle_json(const KeyBundle& k);
nlohmann::json profile_json(const UserRecord& u);
nlohmann::json unlock_method_json(const UnlockMethodRecord& m);  // without the wrapped key

}  // namespace cbn::svc::http
