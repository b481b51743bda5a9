#pragma once
// Readers for the two record arguments of the command table (`profile`,
// `newProfile` and `updatedVaults`), with the JSON reader's own messages.
// On failure they answer the detail text that the table puts into its
// invalid-argument error; it carries no line or column.
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/result.h"

#include "local_store/records.h"

namespace cbn::local_store {

template <class T>
using ArgumentResult = cbn::Result<T, std::string>;  // the value, or the detail

ArgumentResult<LocalProfile> read_local_profile_argument(const nlohmann::json& value);
ArgumentResult<std::vector<RotatedVaultEntry>> read_rotated_vaults_argument(const nlohmann::json& value);

}  // namespace cbn::local_store
