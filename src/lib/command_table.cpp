/*
 * Routes a page call by its name to native code and turns the outcome into one reply.
 * dispatch_command hands sso_wait to start_sso_wait, which replies later through the main thread
 * poster, and looks other names up in kSyncRows, whose handlers read arguments, call the store, a
 * dialog or the sign-in bridge, and return a Reply. An argument that cannot be read throws
 * InvalidArgument, which is caught around the handler and becomes an error reply. command_names is
 * built from the same rows, and command_thread checks names against it, so a new command starts
 * with a row.
 */
#include "lib/command_table.h"

#include <algorithm>
#include <array>
#include <memory>
#include <utility>

#include "lib/arg_reader.h"
#include "local_store/argument_readers.h"
#include "local_store/commands.h"

namespace cbn::desktop {
namespace {

namespace store = local_store;
using Json = nlohmann::json;

// A store answer as the reply of its row.
template <class T, class ToJson>
Reply from_store(const store::Result<T>& result, ToJson&& to_json) {
  // The error is checked first, so to_json is handed a value only from a result that is ok.
  if (!result.ok()) return Reply::error(result.error().display());
  return Reply::result(to_json(result.value()));
}

// For store calls that yield no value: success is sent as the JSON text null.
Reply from_store(const store::Result<void>& result) {
  if (!result.ok()) return Reply::error(result.error().display());
  return Reply::result(nullptr);
}

// Works in two stages: args.record fetches the JSON under the key, then read turns it into a typed
// value, and an error from either names the same key. It relies on args.fail not returning, since
// the value is taken right after without a second check.
template <class T>
T record_or_fail(const ArgReader& args, std::string_view key, std::string_view expected,
                 store::ArgumentResult<T> (*read)(const nlohmann::json&)) {
  auto parsed = read(args.record(key, expected));
  if (!parsed.ok()) args.fail(key, parsed.error());
  return std::move(parsed).value();
}

const auto kAsIs = [](const auto& value) {
  return Json(value);
};
// The record builds its own JSON, and that object goes to Reply::result unchanged, so the key
// order it was built with is the order dumped.
const auto kRecord = [](const auto& record) {
  return record.to_json();
};

using Handler = Reply (*)(const ArgReader&, CommandContext&, const CommandRequest&);

// The handlers are lambdas without captures, so they convert to plain function pointers and the
// table can be constexpr. Whatever a handler needs must come through its three parameters.
struct Row {
  std::string_view name;
  Handler handler;
};

// Arguments are read in the row's order; the first that fails answers.
constexpr std::array<Row, 27> kSyncRows{{
    {"list_local_vaults",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::list_local_vaults(c.app), [](const auto& v) { return store::to_json(v); });
     }},
    {"save_local_vault",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       // Read into variables first, because C++ does not fix the order in which a call's arguments
       // are evaluated. With titleEncrypted and wrappedDek both missing, the error names
       // titleEncrypted.
       auto title = a.text("titleEncrypted");
       auto classical = a.text("ephClassicalPublic");
       auto pq = a.text("ephPqCiphertext");
       auto dek = a.text("wrappedDek");
       return from_store(store::save_local_vault(c.app, title, classical, pq, dek), kAsIs);
     }},
    {"get_local_vault_detail",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       return from_store(store::get_local_vault_detail(c.app, a.text("id")), kRecord);
     }},
    {"save_local_vault_blob",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto id = a.text("id");
       // Decoded in full before the store is called, so a list such as [1,256] is refused with
       // nothing written.
       auto blob = a.byte_list("blob");
       return from_store(store::save_local_vault_blob(c.app, id, blob));
     }},
    {"get_local_vault_blob",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto blob = store::get_local_vault_blob(c.app, a.text("id"));
       if (!blob.ok()) return Reply::error(blob.error().display());
       // Goes around from_store because the text may end up in a sealed file. Whoever reads this
       // reply must use text() or check sealed, as json can be empty.
       return Reply::byte_list(blob.value());
     }},
    {"delete_local_vault",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       return from_store(store::delete_local_vault(c.app, a.text("id")));
     }},
    {"update_local_vault_meta",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto id = a.text("id");
       store::VaultMetaUpdate update;
       // An absent key and an explicit null both leave the field unset, and the store keeps the
       // old value for it.
       update.vault_color = a.optional_text("vaultColor");
       update.vault_note_encrypted = a.optional_text("vaultNoteEncrypted");
       update.vault_sharing_mode = a.optional_text("vaultSharingMode");
       update.vault_encryption_mode = a.optional_text("vaultEncryptionMode");
       update.max_versions = a.optional_u32("maxVersions");
       update.title_encrypted = a.optional_text("titleEncrypted");
       update.eph_classical_public = a.optional_text("ephClassicalPublic");
       update.eph_pq_ciphertext = a.optional_text("ephPqCiphertext");
       update.wrapped_dek = a.optional_text("wrappedDek");
       return from_store(store::update_local_vault_meta(c.app, id, update));
     }},
    {"get_local_storage_summary",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::get_local_storage_summary(c.app), kRecord);
     }},
    {"get_local_profile",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::get_local_profile(c.app), [](const std::optional<store::LocalProfile>& profile) {
         // Both arms must have one type, hence store::Json(nullptr). Having no profile is a
         // success with the result null, not an error.
         return profile ? profile->to_json() : store::Json(nullptr);
       });
     }},
    {"save_local_profile",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto profile = record_or_fail(a, "profile", "struct LocalProfile", &store::read_local_profile_argument);
       return from_store(store::save_local_profile(c.app, profile));
     }},
    {"delete_local_profile",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::delete_local_profile(c.app));
     }},
    {"list_local_profiles",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::list_local_profiles(c.app), kAsIs);
     }},
    {"set_active_user",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       return from_store(store::set_active_user(c.app, a.text("username")), kRecord);
     }},
    {"get_local_storage_dir",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::get_local_storage_dir(c.app), kRecord);
     }},
    {"set_local_storage_dir",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       return from_store(store::set_local_storage_dir(c.app, a.text("path")), kRecord);
     }},
    {"reset_local_storage_dir",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       return from_store(store::reset_local_storage_dir(c.app), kRecord);
     }},
    {"pick_local_storage_dir",
     [](const ArgReader&, CommandContext& c, const CommandRequest&) {
       const auto folder = store::pick_local_storage_dir(c.folder_picker);
       // A picker that returns no folder is a success with the result null.
       return Reply::result(folder ? Json(*folder) : Json(nullptr));
     }},
    {"is_wsl_environment",
     [](const ArgReader&, CommandContext&, const CommandRequest&) {
       return Reply::result(store::is_wsl_environment());
     }},
    {"apply_local_password_rotation",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       // Both records are converted before the store is called, so a malformed updatedVaults
       // cannot leave a rotation half done.
       auto profile = record_or_fail(a, "newProfile", "struct LocalProfile", &store::read_local_profile_argument);
       auto vaults = record_or_fail(a, "updatedVaults", "a sequence", &store::read_rotated_vaults_argument);
       return from_store(store::apply_local_password_rotation(c.app, profile, vaults));
     }},
    {"save_local_attachment",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto vault = a.text("vaultId");
       auto attachment = a.text("attachmentId");
       auto data = a.text("dataBase64");
       return from_store(store::save_local_attachment(c.app, vault, attachment, data));
     }},
    {"get_local_attachment",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto vault = a.text("vaultId");
       auto attachment = a.text("attachmentId");
       return from_store(store::get_local_attachment(c.app, vault, attachment), kAsIs);
     }},
    {"export_vault_file",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto id = a.text("id");
       auto dest = a.text("destPath");
       return from_store(store::export_vault_file(c.app, id, dest));
     }},
    {"import_vault_file",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       return from_store(store::import_vault_file(c.app, a.text("srcPath")), kAsIs);
     }},
    {"verify_local_vault_integrity",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       return from_store(store::verify_local_vault_integrity(c.app, a.text("id")),
                         [](store::VaultIntegrityResult r) { return store::to_json(r); });
     }},
    {"sso_prepare",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       auto prepared = c.sso.sso_prepare(a.text("startUrl"));
       if (!prepared) return Reply::error(prepared.error());
       return Reply::result(prepared.value().to_json());
     }},
    {"sso_cancel",
     [](const ArgReader& a, CommandContext& c, const CommandRequest&) {
       // The page gets null whatever the bridge finds under this port; the cancelled outcome is
       // reported by the wait's own reply.
       c.sso.sso_cancel(a.u16("port"));
       return Reply::result(nullptr);
     }},
    {"save_export_file",
     [](const ArgReader&, CommandContext& c, const CommandRequest& request) {
       std::vector<export_file::HeaderField> headers;
       headers.reserve(request.headers.size());
       for (const Header& h : request.headers) headers.push_back({h.name, h.value});
       // Null when the call brought JSON instead of raw bytes; save_export_file answers that with
       // its own error.
       const auto* body = std::get_if<std::vector<std::uint8_t>>(&request.payload);
       const auto outcome = export_file::save_export_file(body, headers, c.save_dialog, c.file_writer);
       if (outcome.error) return Reply::error(*outcome.error);
       // Neither an error nor a path means nothing was saved, which the page sees as null.
       return Reply::result(outcome.path ? Json(*outcome.path) : Json(nullptr));
     }},
}};

// Kept out of kSyncRows because a Handler has to return its reply at once, which a wait cannot do.
constexpr std::string_view kSsoWait = "sso_wait";

// The sign-in wait: reads its port and starts the wait, and answers later on
// the main thread, whether the port could be read or not.
void start_sso_wait(CommandRequest& request, CommandContext& context) {
  // Moved out because the wait outlives the request, so request.respond must not be used after
  // this. The callback and the work it posts share this one responder.
  auto respond = std::make_shared<Responder>(std::move(request.respond));
  // Captured by reference below, so the poster must outlive the wait; the context itself is not
  // captured.
  MainThreadPoster& main_thread = context.main_thread;
  std::uint16_t port = 0;
  try {
    port = ArgReader(request.name, request.payload).u16("port");
  } catch (const InvalidArgument& e) {
    // The text is copied because the exception is gone by the time the posted work runs.
    main_thread.post([respond, text = std::string(e.what())] { (*respond)(Reply::error(text)); });
    return;
  }
  context.sso.sso_wait(port, [respond, &main_thread](sso::WaitResult result) {
    Reply reply = result ? Reply::result(result.value().to_json()) : Reply::error(result.error());
    // The lambda is mutable so that the reply can be moved into the responder rather than copied.
    main_thread.post([respond, reply = std::move(reply)]() mutable { (*respond)(std::move(reply)); });
  });
}

}  // namespace

std::span<const std::string_view> command_names() {
  // Built once, on the first call, with the thread-safe initialisation of a local static. The
  // returned span stays valid because the array lives until the program ends.
  static const auto names = [] {
    // 27 rows plus sso_wait make 28. This size must grow with kSyncRows, or the loop writes past
    // the end.
    std::array<std::string_view, 28> all{};
    std::size_t at = 0;
    for (const Row& row : kSyncRows) {
      all[at++] = row.name;
      // sso_wait has no row, so its name is slipped in right after sso_prepare.
      if (row.name == "sso_prepare") all[at++] = kSsoWait;
    }
    return all;
  }();
  return names;
}

CommandThread command_thread(std::string_view name) {
  // Table names left out of this list go to the worker, so a new command that opens a dialog must
  // be added here.
  static constexpr std::string_view kOnMain[] = {
      "pick_local_storage_dir", "is_wsl_environment", "sso_prepare", "sso_wait", "sso_cancel", "save_export_file"};
  if (std::find(std::begin(kOnMain), std::end(kOnMain), name) != std::end(kOnMain)) return CommandThread::Main;
  const auto names = command_names();
  if (std::find(names.begin(), names.end(), name) == names.end()) return CommandThread::Main;
  return CommandThread::Worker;
}

bool dispatch_command(CommandRequest& request, CommandContext& context) {
  if (request.name == kSsoWait) {
    start_sso_wait(request, context);
    return true;
  }
  for (const Row& row : kSyncRows) {
    if (row.name != request.name) continue;
    Reply reply;
    try {
      reply = row.handler(ArgReader(request.name, request.payload), context, request);
    } catch (const InvalidArgument& e) {
      reply = Reply::error(e.what());
    } catch (const std::exception& e) {
      // No handler is meant to throw; a stray one must not take the window down.
      reply = Reply::error(e.what());
    }
    // Called outside the try block, so an exception from the responder cannot lead to a second
    // answer.
    request.respond(std::move(reply));
    return true;
  }
  // The request has not been touched here, so the caller can still use its responder.
  return false;
}

}  // namespace cbn::desktop
