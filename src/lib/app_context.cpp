/*
 * Gathers the fixed identity, window and capability values and the caller's asset and hash tables
 * into one AppContext, moving the local parts into it at the end.
 */
#include "lib/app_context.h"

#include "lib/window_icon.h"

namespace cbn::desktop {

AppContext build_app_context(const EmbeddedAssets& assets, std::span<const std::string_view> script_hashes,
                             const std::map<std::string, std::vector<std::string>>& page_hashes) {
  AppIdentity identity{"Cobaltnest", CBN_VERSION, "com.cobaltnest.desktop", "cobaltnest-desktop"};
  WindowConfig main_window{
      .label = "main",
      .content = "index.html",
      .title = "Cobaltnest \u2014 Encrypted Mind Maps",
      .width = 1280,
      .height = 860,
      .centred = true,
      .dark_theme = true,
      .background = {0x0f, 0x17, 0x2a, 0xff},
  };
  // The views are copied into owned strings, so the context does not depend on the caller's script
  // hash storage.
  std::vector<std::string> hashes(script_hashes.begin(), script_hashes.end());
  // Name and version are copied here because identity is moved from below; authors and description
  // stay empty.
  PackageInfo package{identity.product_name, identity.version, {}, {}};
  Capability capability{"main", true, {"clipboard:read_image", "webview:set_webview_zoom"}};
  return AppContext{
      .identity = std::move(identity),
      .windows = {std::move(main_window)},
      .assets = AssetTable(assets),
      .script_hashes = std::move(hashes),
      .page_hashes = page_hashes,
      .window_icon = window_icon_rgba(),
      .package = std::move(package),
      .main_capability = std::move(capability),
      .bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"},
  };
}

}  // namespace cbn::desktop
