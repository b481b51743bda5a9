#pragma once
// The store's commands, one function per command of the desktop command
// table. The table decodes the page's camelCase arguments and hands them over
// typed; each function answers its reply or a LocalStoreError, whose
// to_command_error() is the command error. Records answer with to_json().
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "local_store/app_handle.h"
#include "local_store/folder_picker.h"
#include "local_store/records.h"
#include "local_store/result.h"

namespace cbn::local_store {

// Vaults. Reply forms: array of LocalVaultMeta, JSON string, LocalVaultMeta,
// null, byte list, null, null, LocalStorageSummary.
Result<std::vector<LocalVaultMeta>> list_local_vaults(const AppHandle& app);
Result<std::string> save_local_vault(const AppHandle& app, const std::string& title_encrypted,
                                     const std::string& eph_classical_public, const std::string& eph_pq_ciphertext,
                                     const std::string& wrapped_dek);
Result<LocalVaultMeta> get_local_vault_detail(const AppHandle& app, const std::string& id);
Result<void> save_local_vault_blob(const AppHandle& app, const std::string& id, const std::vector<std::uint8_t>& blob);
Result<std::vector<std::uint8_t>> get_local_vault_blob(const AppHandle& app, const std::string& id);
Result<void> delete_local_vault(const AppHandle& app, const std::string& id);
Result<void> update_local_vault_meta(const AppHandle& app, const std::string& id, const VaultMetaUpdate& update);
Result<LocalStorageSummary> get_local_storage_summary(const AppHandle& app);

// Profiles. Reply forms: LocalProfile or null, null, null, array of strings,
// LocalProfile.
Result<std::optional<LocalProfile>> get_local_profile(const AppHandle& app);
Result<void> save_local_profile(const AppHandle& app, const LocalProfile& profile);
Result<void> delete_local_profile(const AppHandle& app);
Result<std::vector<std::string>> list_local_profiles(const AppHandle& app);
Result<LocalProfile> set_active_user(const AppHandle& app, const std::string& username);

// Storage folder. Reply forms: LocalStorageDirInfo (three times), JSON string
// or null, boolean. The last two never fail.
Result<LocalStorageDirInfo> get_local_storage_dir(const AppHandle& app);
Result<LocalStorageDirInfo> set_local_storage_dir(const AppHandle& app, const std::string& path);
Result<LocalStorageDirInfo> reset_local_storage_dir(const AppHandle& app);
std::optional<std::string> pick_local_storage_dir(FolderPicker& picker);
bool is_wsl_environment(const std::filesystem::path& osrelease = "/proc/sys/kernel/osrelease");

// Password change. Reply: null.
Result<void> apply_local_password_rotation(const AppHandle& app, const LocalProfile& new_profile,
                                           const std::vector<RotatedVaultEntry>& updated_vaults);

// Attachments. Reply forms: null, JSON string (standard Base64).
Result<void> save_local_attachment(const AppHandle& app, const std::string& vault_id, const std::string& attachment_id,
                                   const std::string& data_base64);
Result<std::string> get_local_attachment(const AppHandle& app, const std::string& vault_id,
                                         const std::string& attachment_id);

// Vault container file. Reply forms: null, JSON string (the new id).
Result<void> export_vault_file(const AppHandle& app, const std::string& id, const std::string& dest_path);
Result<std::string> import_vault_file(const AppHandle& app, const std::string& src_path);

// Reply: a bare JSON string, to_json(VaultIntegrityResult).
Result<VaultIntegrityResult> verify_local_vault_integrity(const AppHandle& app, const std::string& id);

}  // namespace cbn::local_store
