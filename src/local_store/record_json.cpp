/*
 * Turns the store's records into JSON text and back. Each shape pairs a table of field names with
 * the struct names used in error texts, and read_record gives its callback a position in that
 * table, which the callback maps to a member. The parse functions all run through parse_whole,
 * which turns a thrown ReadError into an error result. The writers emit keys by hand in the same
 * order as the tables, so a new field has to be added to the table, the reader callback and the
 * writer together.
 */
#include "local_store/record_json.h"

#include <array>

#include "local_store/json_reader.h"
#include "local_store/json_writer.h"

namespace cbn::local_store {
namespace {

using json::FieldSpec;
using json::Reader;
using json::RecordShape;
using json::Writer;

// Runs read first and finish second, so text left over after the value is an error instead of
// being dropped. A ReadError from either step becomes a JSON error with its message, and the
// partly filled value is discarded. Other exceptions, such as a failed allocation, pass through to
// the caller.
template <class T, class Read>
Result<T> parse_whole(std::string_view text, Read read) {
  try {
    Reader reader(text);
    T value = read(reader);
    reader.finish();
    return value;
  } catch (const json::ReadError& e) {
    return LocalStoreError::json(e.what());
  }
}

// The false marks a field that may be missing. Both members are optionals, so they simply stay
// unset then.
constexpr std::array kConfigFields{FieldSpec{"storage_dir_override", false}, FieldSpec{"active_username", false}};
constexpr RecordShape kConfigShape{"struct LocalStoreConfig", kConfigFields, 2,
                                   "struct LocalStoreConfig with 2 elements"};

constexpr std::array kMetaFields{FieldSpec{"schema_version"}, FieldSpec{"last_migrated_at"}};
constexpr RecordShape kMetaShape{"struct LocalStoreMeta", kMetaFields, 2, "struct LocalStoreMeta with 2 elements"};

// Positions count from 0 in this order and the switch in read_vault depends on them, so a name
// inserted in the middle shifts each later case. For example, max_versions is position 9 and
// updated_at is position 11.
constexpr std::array kVaultFields{
    FieldSpec{"id"},
    FieldSpec{"title_encrypted"},
    FieldSpec{"eph_classical_public"},
    FieldSpec{"eph_pq_ciphertext"},
    FieldSpec{"wrapped_dek"},
    FieldSpec{"vault_color", false},
    FieldSpec{"vault_note_encrypted", false},
    FieldSpec{"vault_sharing_mode", false},
    FieldSpec{"vault_encryption_mode", false},
    FieldSpec{"max_versions"},
    FieldSpec{"created_at"},
    FieldSpec{"updated_at"},
    FieldSpec{"entry_mac", false},
};
// Only entry_mac may be left off the end of the array form.
constexpr RecordShape kVaultShape{"struct LocalVaultMeta", kVaultFields, 12, "struct LocalVaultMeta with 13 elements"};

constexpr std::array kIndexFields{FieldSpec{"vaults"}};
constexpr RecordShape kIndexShape{"struct VaultIndex", kIndexFields, 1, "struct VaultIndex with 1 element"};

constexpr std::array kMacKeyFields{FieldSpec{"mac_key"}};
constexpr RecordShape kMacKeyShape{"struct IndexMacKeyFile", kMacKeyFields, 1, "struct IndexMacKeyFile with 1 element"};

constexpr std::array kArgonFields{FieldSpec{"m_cost"}, FieldSpec{"t_cost"}, FieldSpec{"p_cost"}};
constexpr RecordShape kArgonShape{"struct Argon2Params", kArgonFields, 3, "struct Argon2Params with 3 elements"};

// No field is marked false here, so an object must carry all nine, and the array form likewise
// needs all nine elements.
constexpr std::array kProfileFields{
    FieldSpec{"username"},          FieldSpec{"argon2_salt"},
    FieldSpec{"argon2_params"},     FieldSpec{"classical_public_key"},
    FieldSpec{"pq_public_key"},     FieldSpec{"classical_priv_encrypted"},
    FieldSpec{"pq_priv_encrypted"}, FieldSpec{"key_version"},
    FieldSpec{"created_at"},
};
constexpr RecordShape kProfileShape{"struct LocalProfile", kProfileFields, 9, "struct LocalProfile with 9 elements"};

// Reads one vault at the reader's current position without checking what follows it. That lets the
// same function serve an element of the index and a text that holds a single vault.
LocalVaultMeta read_vault(Reader& r) {
  LocalVaultMeta m;
  r.read_record(kVaultShape, [&](std::size_t i) {
    switch (i) {
      case 0: m.id = r.read_string(); break;
      case 1: m.title_encrypted = r.read_string(); break;
      case 2: m.eph_classical_public = r.read_string(); break;
      case 3: m.eph_pq_ciphertext = r.read_string(); break;
      case 4: m.wrapped_dek = r.read_string(); break;
      // The color, the note and entry_mac go through the optional reader because write_vault
      // stores an unset one as null, which has to read back as unset.
      case 5: m.vault_color = r.read_optional_string(); break;
      case 6: m.vault_note_encrypted = r.read_optional_string(); break;
      // A missing mode keeps the default set by the member's initializer, "private" here and
      // "standard" for the next one. The value itself is read as a plain string, not as an
      // optional one.
      case 7: m.vault_sharing_mode = r.read_string(); break;
      case 8: m.vault_encryption_mode = r.read_string(); break;
      case 9: m.max_versions = r.read_u32(); break;
      case 10: m.created_at = r.read_string(); break;
      case 11: m.updated_at = r.read_string(); break;
      // Position 12, the last in the table, lands here. A field appended after entry_mac would
      // land here too until it gets its own case.
      default: m.entry_mac = r.read_optional_string(); break;
    }
  });
  return m;
}

Argon2Params read_argon(Reader& r) {
  Argon2Params p;
  r.read_record(kArgonShape, [&](std::size_t i) {
    // The number is read once, before the member is chosen, since each call consumes input. For
    // [1,2,3] the positions 0, 1 and 2 give m_cost 1, t_cost 2 and p_cost 3.
    const std::uint32_t v = r.read_u32();
    (i == 0 ? p.m_cost : i == 1 ? p.t_cost : p.p_cost) = v;
  });
  return p;
}

// Writes one vault as a complete object, for both the index and the single-vault text. Each key
// call must be followed by exactly one value, and all 13 keys are written even when their value is
// unset.
void write_vault(Writer& w, const LocalVaultMeta& m) {
  w.begin_object();
  w.key("id");
  w.string(m.id);
  w.key("title_encrypted");
  w.string(m.title_encrypted);
  w.key("eph_classical_public");
  w.string(m.eph_classical_public);
  w.key("eph_pq_ciphertext");
  w.string(m.eph_pq_ciphertext);
  w.key("wrapped_dek");
  w.string(m.wrapped_dek);
  // An unset optional becomes null and the key stays, so the set of keys does not depend on the
  // record's contents.
  w.key("vault_color");
  w.optional_string(m.vault_color);
  w.key("vault_note_encrypted");
  w.optional_string(m.vault_note_encrypted);
  w.key("vault_sharing_mode");
  w.string(m.vault_sharing_mode);
  w.key("vault_encryption_mode");
  w.string(m.vault_encryption_mode);
  w.key("max_versions");
  w.uint(m.max_versions);
  w.key("created_at");
  w.string(m.created_at);
  w.key("updated_at");
  w.string(m.updated_at);
  w.key("entry_mac");
  w.optional_string(m.entry_mac);
  w.end_object();
}

}  // namespace

Result<LocalStoreConfig> parse_config(std::string_view text) {
  return parse_whole<LocalStoreConfig>(text, [](Reader& r) {
    LocalStoreConfig c;
    // One assignment serves both members because they have the same type: position 0 picks the
    // override, position 1 the user name.
    r.read_record(kConfigShape, [&](std::size_t i) {
      (i == 0 ? c.storage_dir_override : c.active_username) = r.read_optional_string();
    });
    return c;
  });
}

Result<LocalStoreMeta> parse_meta(std::string_view text) {
  return parse_whole<LocalStoreMeta>(text, [](Reader& r) {
    LocalStoreMeta m;
    r.read_record(kMetaShape, [&](std::size_t i) {
      if (i == 0)
        m.schema_version = r.read_u32();
      else
        m.last_migrated_at = r.read_string();
    });
    return m;
  });
}

Result<VaultIndex> parse_vault_index(std::string_view text) {
  return parse_whole<VaultIndex>(text, [](Reader& r) {
    VaultIndex index;
    // The shape has a single field, so the position is ignored. Vaults are appended in the order
    // of the text, and entries with equal ids are both kept. An error in one vault throws out of
    // both callbacks, so a partly read index is not returned.
    r.read_record(kIndexShape, [&](std::size_t) { r.read_sequence([&] { index.vaults.push_back(read_vault(r)); }); });
    return index;
  });
}

Result<IndexMacKeyFile> parse_mac_key_file(std::string_view text) {
  return parse_whole<IndexMacKeyFile>(text, [](Reader& r) {
    IndexMacKeyFile f;
    r.read_record(kMacKeyShape, [&](std::size_t) { f.mac_key = r.read_string(); });
    return f;
  });
}

Result<LocalProfile> parse_profile(std::string_view text) {
  return parse_whole<LocalProfile>(text, [](Reader& r) {
    LocalProfile p;
    r.read_record(kProfileShape, [&](std::size_t i) {
      switch (i) {
        case 0: p.username = r.read_string(); break;
        case 1: p.argon2_salt = r.read_string(); break;
        // The parameters are a nested record with their own shape, so a wrong count inside them is
        // reported against Argon2Params and not against the profile.
        case 2: p.argon2_params = read_argon(r); break;
        case 3: p.classical_public_key = r.read_string(); break;
        case 4: p.pq_public_key = r.read_string(); break;
        case 5: p.classical_priv_encrypted = r.read_string(); break;
        case 6: p.pq_priv_encrypted = r.read_string(); break;
        case 7: p.key_version = r.read_u32(); break;
        // Position 8, the last of the nine, lands here.
        default: p.created_at = r.read_string(); break;
      }
    });
    return p;
  });
}

Result<LocalVaultMeta> parse_vault_meta(std::string_view bytes) {
  return parse_whole<LocalVaultMeta>(bytes, [](Reader& r) { return read_vault(r); });
}

std::string serialize_config(const LocalStoreConfig& config) {
  // True selects the indented form: two spaces per level and no newline after the closing brace.
  Writer w(true);
  w.begin_object();
  w.key("storage_dir_override");
  w.optional_string(config.storage_dir_override);
  w.key("active_username");
  w.optional_string(config.active_username);
  w.end_object();
  return w.take();
}

std::string serialize_meta(const LocalStoreMeta& meta) {
  Writer w(true);
  w.begin_object();
  w.key("schema_version");
  w.uint(meta.schema_version);
  w.key("last_migrated_at");
  w.string(meta.last_migrated_at);
  w.end_object();
  return w.take();
}

std::string serialize_vault_index(const VaultIndex& index) {
  Writer w(true);
  w.begin_object();
  w.key("vaults");
  w.begin_array();
  // With no vaults the loop writes nothing between the array calls, which leaves an empty array
  // that parse_vault_index reads back as an empty index.
  for (const auto& m : index.vaults) write_vault(w, m);
  w.end_array();
  w.end_object();
  return w.take();
}

std::string serialize_mac_key_file(const IndexMacKeyFile& file) {
  Writer w(false);
  w.begin_object();
  w.key("mac_key");
  w.string(file.mac_key);
  w.end_object();
  return w.take();
}

std::string serialize_profile(const LocalProfile& p, bool pretty) {
  Writer w(pretty);
  w.begin_object();
  w.key("username");
  w.string(p.username);
  w.key("argon2_salt");
  w.string(p.argon2_salt);
  w.key("argon2_params");
  // The nested object takes the place of the value for argon2_params, so it has to be closed
  // before the next key of the profile is written.
  w.begin_object();
  w.key("m_cost");
  w.uint(p.argon2_params.m_cost);
  w.key("t_cost");
  w.uint(p.argon2_params.t_cost);
  w.key("p_cost");
  w.uint(p.argon2_params.p_cost);
  w.end_object();
  w.key("classical_public_key");
  w.string(p.classical_public_key);
  w.key("pq_public_key");
  w.string(p.pq_public_key);
  w.key("classical_priv_encrypted");
  w.string(p.classical_priv_encrypted);
  w.key("pq_priv_encrypted");
  w.string(p.pq_priv_encrypted);
  w.key("key_version");
  w.uint(p.key_version);
  w.key("created_at");
  w.string(p.created_at);
  w.end_object();
  return w.take();
}

// The caller picks the layout. Key order and values are the same in both forms, because
// write_vault does not know which one is in use.
std::string serialize_vault_meta(const LocalVaultMeta& meta, bool pretty) {
  Writer w(pretty);
  write_vault(w, meta);
  return w.take();
}

}  // namespace cbn::local_store
