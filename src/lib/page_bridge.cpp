#include "lib/page_bridge.h"

#include <nlohmann/json.hpp>

namespace cbn::desktop {

std::string page_bridge_script(std::string_view token, std::span<const std::string> service_origins) {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (location.protocol !== 'cbn:' || location.host !== 'app' || window.__CBN_DESKTOP__) return;
  const base = 'cbn://app/';
  const token = '@TOKEN@';
  // Taken before any page script runs, so a replaced fetch never sees the token.
  const nativeFetch = window.fetch.bind(window);
  const NativeHeaders = window.Headers;
  // A service origin the page stored that the policy does not allow yet is
  // reported before any app script runs (a synchronous request holds the
  // parser); the page reloads once the host has added it.
  const allowed = @ORIGINS@;
  try {
    const stored = localStorage.getItem('cobaltnest-server-url');
    const origin = stored ? new URL(stored).origin : null;
    if (origin && origin !== 'null' && !allowed.includes(origin)) {
      const request = new XMLHttpRequest();
      request.open('POST', base + '__bridge/service-origin', false);
      request.setRequestHeader('content-type', 'application/json');
      request.setRequestHeader('x-cbn-bridge', token);
      request.send(JSON.stringify({ origin }));
      if (request.status === 200 && request.responseText === 'true') {
        window.stop();
        location.reload();
        return;
      }
    }
  } catch (_) {
    // No storage or an unreadable address: the built-in origin stays.
  }
  const post = async (path, body, headers) => {
    const sent = new NativeHeaders(headers || {});
    sent.set('x-cbn-bridge', token);
    const response = await nativeFetch(base + path, { method: 'POST', body, headers: sent, cache: 'no-store' });
    const text = await response.text();
    let value = null;
    if (text !== '') {
      try { value = JSON.parse(text); } catch (_) { value = text; }
    }
    if (!response.ok) throw (typeof value === 'string' ? value : String(value));
    return value;
  };
  const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  const bridge = {
    invoke(command, payload, headers) {
      const sent = new NativeHeaders(headers || {});
      let body;
      if (isBytes(payload)) {
        sent.set('content-type', 'application/octet-stream');
        body = payload;
      } else {
        sent.set('content-type', 'application/json');
        body = JSON.stringify(payload === undefined ? {} : payload);
      }
      return post('__cmd/' + encodeURIComponent(String(command)), body, sent);
    },
    setZoom(factor) {
      return post('__bridge/zoom', JSON.stringify({ factor }), { 'content-type': 'application/json' })
        .then(() => undefined);
    },
    readClipboardImage() {
      return post('__bridge/clipboard-image', '{}', { 'content-type': 'application/json' });
    },
  };
  Object.defineProperty(window, '__CBN_DESKTOP__', {
    value: Object.freeze(bridge), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  std::string script(kScript);
  script.replace(script.find("@TOKEN@"), 7, token);
  nlohmann::json origins = nlohmann::json::array();
  for (const std::string& origin : service_origins) origins.push_back(origin);
  script.replace(script.find("@ORIGINS@"), 9, origins.dump());
  return script;
}

}  // namespace cbn::desktop
