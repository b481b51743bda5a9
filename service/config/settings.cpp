#include "config/settings.h"

#include <charconv>

namespace cbn::svc {

namespace {

struct Flag {
  const char* name;
  const char* env;
  const char* value_name;
  const char* help;
};

constexpr Flag kFlags[] = {
    {"--listen", "CBN_LISTEN", "HOST:PORT", "address to listen on (default 127.0.0.1:8787; port 0 picks a free one)"},
    {"--data", "CBN_DATA", "DIR", "data folder (default $XDG_DATA_HOME/cobaltnest-service)"},
    {"--web", "CBN_WEB", "DIR", "built web app to serve on the same origin"},
    {"--allow-origin", "CBN_ALLOW_ORIGIN", "ORIGIN",
     "origin allowed to call the API from a browser (repeatable; the variable takes a comma-separated list)"},
    {"--access-token-ttl", "CBN_ACCESS_TOKEN_TTL", "SECONDS", "lifetime of access tokens (default 900)"},
    {"--refresh-token-ttl", "CBN_REFRESH_TOKEN_TTL", "SECONDS", "lifetime of refresh tokens (default 2592000)"},
    {"--max-upload-bytes", "CBN_MAX_UPLOAD_BYTES", "BYTES", "largest vault or file upload (default 268435456)"},
    {"--object-store", "CBN_OBJECT_STORE", "s3://BUCKET",
     "keep objects in this S3 bucket (versioning on) instead of the data folder"},
    {"--s3-endpoint", "CBN_S3_ENDPOINT", "URL", "origin of the S3 service (http:// or https://)"},
    {"--s3-region", "CBN_S3_REGION", "REGION", "region the S3 signatures name (default us-east-1)"},
    {"--s3-access-key", "CBN_S3_ACCESS_KEY", "KEY", "S3 access key id"},
    {"--s3-secret-key", "CBN_S3_SECRET_KEY", "SECRET", "S3 secret key (prefer the variable: flags are visible to ps)"},
};

bool valid_bucket(const std::string& b) {
  if (b.size() < 3 || b.size() > 63) return false;
  for (char c : b) {
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return false;
  }
  return b.front() != '-' && b.front() != '.' && b.back() != '-' && b.back() != '.';
}

bool parse_u64(const std::string& s, std::uint64_t& out) {
  if (s.empty()) return false;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

std::string apply(Settings& st, const std::string& flag, const std::string& value, bool from_env) {
  if (flag == "--listen") {
    std::string host;
    std::string port;
    if (!value.empty() && value.front() == '[') {
      const auto close = value.find(']');
      if (close == std::string::npos || close + 1 >= value.size() || value[close + 1] != ':') {
        return "--listen needs HOST:PORT";
      }
      host = value.substr(1, close - 1);
      port = value.substr(close + 2);
    } else {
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
  } else if (flag == "--object-store") {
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
    std::uint64_t n = 0;
    if (!parse_u64(value, n) || n == 0) return flag + " needs a positive whole number";
    if (flag == "--access-token-ttl") st.access_token_ttl_s = static_cast<std::int64_t>(n);
    if (flag == "--refresh-token-ttl") st.refresh_token_ttl_s = static_cast<std::int64_t>(n);
    if (flag == "--max-upload-bytes") st.max_upload_bytes = n;
  }
  return {};
}

}  // namespace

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

ParsedSettings parse_settings(const std::vector<std::string>& args, const EnvLookup& env) {
  ParsedSettings out;
  out.settings.data_dir = default_data_dir(env);
  for (const Flag& f : kFlags) {
    if (auto v = env(f.env); v && !v->empty()) {
      if (auto err = apply(out.settings, f.name, *v, true); !err.empty()) {
        out.error = std::string(f.env) + ": " + err;
        return out;
      }
    }
  }
  // Origins given as flags replace those of the environment.
  bool origins_from_flags = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string arg = args[i];
    if (arg == "--help" || arg == "-h") {
      out.help = true;
      return out;
    }
    std::string value;
    bool has_value = false;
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
      value = args[++i];
    }
    if (arg == "--allow-origin" && !origins_from_flags) {
      out.settings.allowed_origins.clear();
      origins_from_flags = true;
    }
    if (auto err = apply(out.settings, arg, value, false); !err.empty()) {
      out.error = err;
      return out;
    }
  }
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
    left.resize(std::max<std::size_t>(left.size() + 1, 34), ' ');
    s += left + f.help + " [" + f.env + "]\n";
  }
  s += "  --help                          show this text\n";
  return s;
}

}  // namespace cbn::svc
