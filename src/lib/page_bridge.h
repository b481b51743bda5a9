#pragma once
// The page-side bridge, injected before any page script of the app's own
// pages: window.__CBN_DESKTOP__ with serviceOrigin, invoke, invokeBytes,
// setZoom and readClipboardImage.
// Calls travel through the page channel (page_channel.h):
//   command <name>          JSON arguments, or raw bytes
//   bridge zoom             {"factor": n}
//   bridge clipboard-image
// answered 200 with the JSON result, or 400 with the one error string. Every
// call carries the run's bridge token, which only the injected script knows.
#include <string>
#include <string_view>

namespace cbn::desktop {

inline constexpr std::string_view kBridgeTokenHeader = "x-cbn-bridge";

// The script with the token of this run and the host's service origin
// built in.
std::string page_bridge_script(std::string_view token, std::string_view service_origin);

}  // namespace cbn::desktop
