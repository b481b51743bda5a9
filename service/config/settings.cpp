/*
 * Builds one Settings value from environment variables and command-line arguments. The option
 * table ties each flag to its variable; parse_settings goes through the variables first and the
 * arguments second, handing each value to apply, which checks and stores it. An option that holds
 * a single value is therefore overwritten by its flag. Errors travel as text, with an empty string
 * meaning success, and the first one ends the parsing. Client secrets and the check that spans
 * several S3 options wait until both passes are done.
 */
#include "config/settings.h"

#include <cctype>
#include <charconv>

namespace cbn::svc {

namespace {

// The name doubles as the key that apply branches on, while value_name and help feed only
// usage_text.
struct Flag {
  const char* name;
  const char* env;
  const char* value_name;
  const char* help;
};

// A new option needs a row here and a branch in apply. Without the branch it lands in apply's last
// else, which demands a positive number and then stores it nowhere. Row order is also the order of
// the help text and of reading the variables, so it decides which of several bad variables is
// reported.
constexpr Flag kFlags[] = {
    {"--listen", "CBN_LISTEN", "HOST:PORT", "address to listen on (default 127.0.0.1:8787; port 0 picks a free one)"},
    {"--data", "CBN_DATA", "DIR", "data folder (default $XDG_DATA_HOME/cobaltnest-service)"},
    {"--web", "CBN_WEB", "DIR", "built web app to serve on the same origin"},
    {"--allow-origin", "CBN_ALLOW_ORIGIN", "ORIGIN",
     "origin allowed to call the API from a browser (repeatable; the variable takes a comma-separated list)"},
    {"--access-token-ttl", "CBN_ACCESS_TOKEN_TTL", "SECONDS", "lifetime of access tokens (default 900)"},
    {"--refresh-token-ttl", "CBN_REFRESH_TOKEN_TTL", "SECONDS", "lifetime of refresh tokens (default 2592000)"},
    {"--max-upload-bytes", "CBN_MAX_UPLOAD_BYTES", "BYTES", "largest vault or file upload (default 268435456)"},
    {"--support-public-key", "CBN_SUPPORT_PUBLIC_KEY", "FILE",
     "the support team's public key file (made by the support tool); support messaging is off without it"},
    {"--support-admin-token-sha256", "CBN_SUPPORT_ADMIN_TOKEN_SHA256", "HEX",
     "SHA-256 (lower-case hex) of the support tool's access token; the support side's rows are off without it"},
    {"--oidc-provider", "CBN_OIDC_PROVIDERS", "ID,ISSUER,CLIENT_ID,NAME",
     "single sign-on provider (repeatable; the variable takes a ';'-separated list; the client secret, if any, "
     "comes from CBN_OIDC_CLIENT_SECRET_<ID>)"},
    {"--public-url", "CBN_PUBLIC_URL", "URL",
     "this service's origin as browsers reach it (default: the bound address)"},
    {"--database", "CBN_DATABASE", "URL",
     "postgresql://... keeps the metadata in PostgreSQL, shared by several instances (default: SQLite in the data "
     "folder)"},
    {"--trusted-proxy", "CBN_TRUSTED_PROXY", "ADDRESS",
     "load balancer whose X-Real-IP header names the client (repeatable; the variable takes a comma-separated list)"},
    {"--object-store", "CBN_OBJECT_STORE", "s3://BUCKET",
     "keep objects in this S3 bucket (versioning on) instead of the data folder"},
    {"--s3-endpoint", "CBN_S3_ENDPOINT", "URL", "origin of the S3 service (http:// or https://)"},
    {"--s3-region", "CBN_S3_REGION", "REGION", "region the S3 signatures name (default us-east-1)"},
    {"--s3-access-key", "CBN_S3_ACCESS_KEY", "KEY", "S3 access key id"},
    {"--s3-secret-key", "CBN_S3_SECRET_KEY", "SECRET", "S3 secret key (prefer the variable: flags are visible to ps)"},
};

// Strips spaces only; tabs and other blanks stay part of the value.
std::string trimmed(std::string s) {
  while (!s.empty() && s.front() == ' ') s.erase(0, 1);
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Splits at the first three commas, so the display name keeps any further ones: x,ISSUER,y,One,
// Two gives the name "One, Two". The list is touched only after every check has passed.
std::string add_provider(Settings& st, const std::string& entry) {
  const char* kForm = "--oidc-provider needs ID,ISSUER,CLIENT_ID,NAME";
  const auto a = entry.find(',');
  // A missing comma is carried along as npos, so testing c alone covers all three. Searching on
  // from npos + 1 would wrap to 0 and find the first comma again.
  const auto b = a == std::string::npos ? a : entry.find(',', a + 1);
  const auto c = b == std::string::npos ? b : entry.find(',', b + 1);
  if (c == std::string::npos) return kForm;
  OidcProviderSetting p;
  p.id = trimmed(entry.substr(0, a));
  p.issuer = trimmed(entry.substr(a + 1, b - a - 1));
  p.client_id = trimmed(entry.substr(b + 1, c - b - 1));
  p.display_name = trimmed(entry.substr(c + 1));
  if (p.id.empty() || p.id.size() > 32 || p.client_id.empty() || p.display_name.empty()) return kForm;
  // The id later becomes part of a variable name, upper-cased and with '-' turned into '_'.
  // Refusing capitals and '_' here keeps two different ids from ending up at the same variable.
  for (char ch : p.id) {
    if (!((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-')) {
      return "--oidc-provider: the id takes lower-case letters, digits and '-'";
    }
  }
  if (p.issuer.rfind("https://", 0) != 0 && p.issuer.rfind("http://", 0) != 0) {
    return "--oidc-provider: the issuer must be an http(s) address";
  }
  for (const auto& known : st.oidc_providers) {
    if (known.id == p.id) return "--oidc-provider: the id " + p.id + " is given twice";
  }
  st.oidc_providers.push_back(std::move(p));
  return {};
}

// The length test comes first, so front() and back() below always have a character to read. "a.b"
// passes; ".ab" and "ab" do not.
bool valid_bucket(const std::string& b) {
  if (b.size() < 3 || b.size() > 63) return false;
  for (char c : b) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return b.front() != '-' && b.front() != '.' && b.back() != '-' && b.back() != '.';
}

// Takes plain decimal digits only: a sign, a leading space or a number beyond 64 bits fails. The
// end pointer must reach the end of the text, so "80x" fails too, yet out already holds 80 by
// then; use out only when the answer is true.
bool parse_u64(const std::string& s, std::uint64_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Answers an error text, or an empty string once the value is stored. from_env matters only to
// --allow-origin and --oidc-provider, whose variables hold a list while their flags hold one
// entry. Lists are appended to here; emptying them is up to parse_settings.
std::string apply(Settings& st, const std::string& flag, const std::string& value, bool from_env) {
  if (flag == "--listen") {
    std::string host;
    std::string port;
    // Brackets let an IPv6 host carry its own colons: "[::1]:8787" has its ']' at 4, giving host
    // "::1" and port "8787". The size test must precede the look at the character after the
    // bracket.
    if (!value.empty() && value.front() == '[') {
      const auto close = value.find(']');
      if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':') {
        return "--listen needs HOST:PORT";
      }
      host = value.substr(1, close - 1);
      port = value.substr(close + 2);
    } else {
      // The last colon separates the port, so an unbracketed "::1:80" still splits into "::1" and
      // "80".
      const auto colon = value.rfind(':');
      if (colon == std::string::npos) return "--listen needs HOST:PORT";
      host = value.substr(0, colon);
      port = value.substr(colon + 1);
    }
    std::uint64_t p = 0;
    if (host.empty() || !parse_u64(port, p) || p > 65535) return "--listen needs HOST:PORT";
    st.host = host;
    st.port = static_cast<int>(p);
  } else if (flag == "--data") {
    if (value.empty()) return "--data needs a folder";
    st.data_dir = value;
  } else if (flag == "--web") {
    if (value.empty()) return "--web needs a folder";
    st.web_dir = value;
  } else if (flag == "--database") {
    if (value.rfind("postgresql://", 0) != 0 && value.rfind("postgres://", 0) != 0) {
      return "--database needs a postgresql:// address";
    }
    st.database_url = value;
  } else if (flag == "--trusted-proxy") {
    std::size_t start = 0;
    // The bound is <= because the last item sets start to size + 1, which ends the loop. "a,,b" is
    // cut at 0, 2 and 3, and the empty middle item is dropped.
    while (start <= value.size()) {
      auto end = value.find(',', start);
      if (end == std::string::npos) end = value.size();
      std::string item = value.substr(start, end - start);
      while (!item.empty() && item.front() == ' ') item.erase(0, 1);
      while (!item.empty() && item.back() == ' ') item.pop_back();
      if (!item.empty()) st.trusted_proxies.push_back(item);
      start = end + 1;
    }
    if (st.trusted_proxies.empty()) return "--trusted-proxy needs an address";
  } else if (flag == "--allow-origin") {
    if (from_env) {
      std::size_t start = 0;
      while (start <= value.size()) {
        auto end = value.find(',', start);
        if (end == std::string::npos) end = value.size();
        std::string item = value.substr(start, end - start);
        while (!item.empty() && item.front() == ' ') item.erase(0, 1);
        while (!item.empty() && item.back() == ' ') item.pop_back();
        if (!item.empty()) st.allowed_origins.push_back(item);
        start = end + 1;
      }
    } else {
      if (value.empty()) return "--allow-origin needs an origin";
      st.allowed_origins.push_back(value);
    }
  } else if (flag == "--support-public-key") {
    if (value.empty()) return "--support-public-key needs a file";
    st.support_public_key_file = value;
  } else if (flag == "--support-admin-token-sha256") {
    bool hex = value.size() == 64;
    for (char c : value) hex = hex && ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'));
    if (!hex) return "--support-admin-token-sha256 needs 64 lower-case hexadecimal characters";
    st.support_admin_token_sha256 = value;
  } else if (flag == "--oidc-provider") {
    std::size_t start = 0;
    while (start <= value.size()) {
      // Commas already separate the fields of one provider, so the variable uses ';' between
      // providers. A flag is a single entry, and a ';' inside it stays part of the text.
      auto end = from_env ? value.find(';', start) : std::string::npos;
      if (end == std::string::npos) end = value.size();
      const std::string item = trimmed(value.substr(start, end - start));
      if (!item.empty()) {
        if (auto err = add_provider(st, item); !err.empty()) return err;
      }
      start = end + 1;
    }
  } else if (flag == "--public-url") {
    std::string v = value;
    while (!v.empty() && v.back() == '/') v.pop_back();
    if (v.rfind("https://", 0) != 0 && v.rfind("http://", 0) != 0) return "--public-url needs an http(s) origin";
    st.public_url = v;
  } else if (flag == "--object-store") {
    // "files" lets a flag undo a bucket named by the variable; with the bucket empty, the S3 check
    // at the end of parse_settings no longer applies.
    if (value == "files") {
      st.s3_bucket.clear();
    } else if (value.rfind("s3://", 0) == 0 && valid_bucket(value.substr(5))) {
      st.s3_bucket = value.substr(5);
    } else {
      return "--object-store needs s3://BUCKET (a valid bucket name) or files";
    }
  } else if (flag == "--s3-endpoint") {
    if (value.rfind("http://", 0) != 0 && value.rfind("https://", 0) != 0) {
      return "--s3-endpoint needs an http:// or https:// origin";
    }
    st.s3_endpoint = value;
  } else if (flag == "--s3-region") {
    if (value.empty()) return "--s3-region needs a region";
    st.s3_region = value;
  } else if (flag == "--s3-access-key") {
    st.s3_access_key = value;
  } else if (flag == "--s3-secret-key") {
    st.s3_secret_key = value;
  } else {
    // The options left over are the two lifetimes and the upload limit, which share one rule: zero
    // is refused along with anything that is not a number.
    std::uint64_t n = 0;
    if (!parse_u64(value, n) || n == 0) return flag + " needs a positive whole number";
    if (flag == "--access-token-ttl") st.access_token_ttl_s = static_cast<std::int64_t>(n);
    if (flag == "--refresh-token-ttl") st.refresh_token_ttl_s = static_cast<std::int64_t>(n);
    if (flag == "--max-upload-bytes") st.max_upload_bytes = n;
  }
  return {};
}

}  // namespace

// A relative XDG_DATA_HOME is passed over in favour of HOME. With neither usable, the folder lies
// under the current directory.
std::filesystem::path default_data_dir(const EnvLookup& env) {
  std::filesystem::path base;
  if (auto x = env("XDG_DATA_HOME"); x && !x->empty() && x->front() == '/') {
    base = *x;
  } else if (auto home = env("HOME"); home && !home->empty()) {
    base = std::filesystem::path(*home) / ".local" / "share";
  } else {
    base = ".";
  }
  return base / "cobaltnest-service";
}

// With help or a non-empty error the settings are only partly filled, so callers must look at
// those two before using them. A bad variable returns before any argument is read.
ParsedSettings parse_settings(const std::vector<std::string>& args, const EnvLookup& env) {
  ParsedSettings out;
  out.settings.data_dir = default_data_dir(env);
  for (const Flag& f : kFlags) {
    // A variable set to an empty text counts as unset, so the default stays.
    if (auto v = env(f.env); v && !v->empty()) {
      if (auto err = apply(out.settings, f.name, *v, true); !err.empty()) {
        out.error = std::string(f.env) + ": " + err;
        return out;
      }
    }
  }
  // Origins given as flags replace those of the environment.
  bool origins_from_flags = false;
  // Works like the origins: the first provider flag empties the list, later ones add to it.
  bool providers_from_flags = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      return out;
    }
    std::string value;
    bool has_value = false;
    // Cuts at the first '=' only, so a value may contain more of them: "--web=a=b" gives the value
    // "a=b".
    if (auto eq = arg.find('='); eq != std::string::npos && arg.rfind("--", 0) == 0) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
      has_value = true;
    }
    const Flag* flag = nullptr;
    for (const Flag& f : kFlags) {
      if (arg == f.name) flag = &f;
    }
    if (!flag) {
      out.error = "unknown option " + arg + " (see --help)";
      return out;
    }
    if (!has_value) {
      if (i + 1 >= args.size()) {
        out.error = arg + " needs a value";
        return out;
      }
      // Takes the next argument whatever it looks like, so a value may itself start with dashes;
      // the increment keeps it from being read as an option.
      value = args[++i];
    }
    if (arg == "--allow-origin" && !origins_from_flags) {
      out.settings.allowed_origins.clear();
      origins_from_flags = true;
    }
    // Must run before apply: clearing afterwards would drop the flag's own entry, and the
    // duplicate check would otherwise refuse an id that the environment also names.
    if (arg == "--oidc-provider" && !providers_from_flags) {
      out.settings.oidc_providers.clear();
      providers_from_flags = true;
    }
    if (auto err = apply(out.settings, arg, value, false); !err.empty()) {
      out.error = err;
      return out;
    }
  }
  // Runs after both passes so that secrets are looked up for the final list. The id "my-idp" reads
  // CBN_OIDC_CLIENT_SECRET_MY_IDP; a missing variable is no error and leaves the secret empty.
  for (auto& p : out.settings.oidc_providers) {
    std::string name = "CBN_OIDC_CLIENT_SECRET_";
    for (char ch : p.id) name += ch == '-' ? '_' : static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    if (auto secret = env(name)) p.client_secret = *secret;
  }
  // Checked last because the bucket may come from a variable and the keys from flags, or the other
  // way round.
  if (!out.settings.s3_bucket.empty() &&
      (out.settings.s3_endpoint.empty() || out.settings.s3_access_key.empty() || out.settings.s3_secret_key.empty())) {
    out.error = "--object-store s3://... needs --s3-endpoint, --s3-access-key and --s3-secret-key";
  }
  return out;
}

std::string usage_text() {
  std::string s = "Usage: cobaltnest-service [options]\n\nOptions (each also read from its environment variable):\n";
  for (const Flag& f : kFlags) {
    std::string left = std::string("  ") + f.name + " " + f.value_name;
    // Help texts start at column 34 where the left part is shorter. A left part of 34 characters,
    // as for --support-admin-token-sha256, grows to 35 so that one space still separates the two.
    left.resize(std::max<std::size_t>(left.size() + 1, 34), ' ');
    s += left + f.help + " [" + f.env + "]\n";
  }
  s += "  --help                          show this text\n";
  return s;
}

}  // namespace cbn::svc
