#pragma once
// The one application context: identity, the window, the web app's files
// with their script hashes, the window icon and what the page may call.
// Built once at start-up and never changed.
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/asset_table.h"

namespace cbn::desktop {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string package_name;
};

struct Rgba {
  std::uint8_t red, green, blue, alpha;
};

struct WindowConfig {
  std::string label;
  std::string content;  // key of the asset table, without its leading "/"
  std::string title;
  int width;
  int height;
  bool centred;
  bool dark_theme;
  Rgba background;
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
};

// What the page of one window may call besides the command table: the
// framework's own services our layer offers, for the app's own content only.
struct Capability {
  std::string window_label;
  bool own_content_only;
  std::vector<std::string> allowed;  // "clipboard:read_image", "webview:set_webview_zoom"
};

struct PackageInfo {
  std::string name;
  std::string version;
  std::vector<std::string> authors;
  std::string description;
};

struct AppContext {
  AppIdentity identity;
  std::vector<WindowConfig> windows;
  AssetTable assets;
  std::vector<std::string> script_hashes;
  std::map<std::string, std::vector<std::string>> page_hashes;  // per HTML file; none
  std::span<const std::uint8_t> window_icon;                    // 32 x 32 RGBA
  PackageInfo package;
  Capability main_capability;
  std::vector<std::string> bundle_icons;
};

// Has no side effect; the inputs are the generated asset table, its script
// hashes and the (empty) per-page hash table.
AppContext build_app_context(const EmbeddedAssets& assets, std::span<const std::string_view> script_hashes,
                             const std::map<std::string, std::vector<std::string>>& page_hashes);

}  // namespace cbn::desktop
