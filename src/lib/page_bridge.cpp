#include "lib/page_bridge.h"

#include <nlohmann/json.hpp>

namespace cbn::desktop {

std::string page_bridge_script(std::string_view token, std::string_view service_origin) {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  if (location.protocol !== 'cbn:' || location.host !== 'app' || window.__CBN_DESKTOP__) return;
  const base = 'cbn://app/';
  const token = '@TOKEN@';
  // Taken before any page script runs, so a replaced fetch never sees the token.
  const nativeFetch = window.fetch.bind(window);
  const NativeHeaders = window.Headers;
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
    // The service address the host was started with; the page's policy
    // allows it, whatever the page has stored.
    serviceOrigin: @ORIGIN@,
    invoke(command, payload, headers) {
      const sent = new NativeHeaders(headers || {});
      let body;
      if (isBytes(payload)) {
        // JSON text the page wrote as bytes keeps its type; other bytes are raw.
        if (sent.get('content-type') !== 'application/json') sent.set('content-type', 'application/octet-stream');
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
  script.replace(script.find("@ORIGIN@"), 8, nlohmann::json(std::string(service_origin)).dump());
  return script;
}

}  // namespace cbn::desktop
