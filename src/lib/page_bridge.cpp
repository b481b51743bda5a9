#include "lib/page_bridge.h"

#include <nlohmann/json.hpp>

#include "lib/page_channel.h"

namespace cbn::desktop {

std::string page_bridge_script(std::string_view token, std::string_view service_origin) {
  static constexpr std::string_view kScript = R"JS((() => {
  'use strict';
  // The web process's page channel: taken before any page script runs, and
  // out of the page's reach from here on.
  const channel = window.@CHANNEL@;
  delete window.@CHANNEL@;
  if (location.protocol !== 'cbn:' || location.host !== 'app' || window.__CBN_DESKTOP__) return;
  const token = '@TOKEN@';
  const NativeHeaders = window.Headers;
  const encoder = new TextEncoder();
  const decoder = new TextDecoder();
  // Resolves with the host's answer: its status and the bytes of its body.
  const send = (route, name, headers, body) => new Promise((resolve, reject) => {
    if (typeof channel !== 'function') {
      reject('The desktop host cannot be reached');
      return;
    }
    headers.set('x-cbn-bridge', token);
    const sent = [];
    headers.forEach((value, key) => sent.push(key, value));
    channel(route, String(name), sent, body, (status, answer) => {
      if (status === 0) reject(String(answer));
      else resolve({ status, bytes: answer });
    });
  });
  // The answer as a value; a failed call rejects with its one error string.
  const resultOf = ({ status, bytes }) => {
    const text = decoder.decode(bytes);
    let value = null;
    if (text !== '') {
      try { value = JSON.parse(text); } catch (_) { value = text; }
    }
    if (status !== 200) throw (typeof value === 'string' ? value : String(value));
    return value;
  };
  const command = (name, payload, headers) => {
    const sent = new NativeHeaders(headers || {});
    let body;
    if (payload instanceof ArrayBuffer || ArrayBuffer.isView(payload)) {
      // JSON text the page wrote as bytes keeps its type; other bytes are raw.
      if (sent.get('content-type') !== 'application/json') sent.set('content-type', 'application/octet-stream');
      body = payload instanceof ArrayBuffer
        ? new Uint8Array(payload)
        : new Uint8Array(payload.buffer, payload.byteOffset, payload.byteLength);
    } else {
      sent.set('content-type', 'application/json');
      body = encoder.encode(JSON.stringify(payload === undefined ? {} : payload));
    }
    return send('command', name, sent, body);
  };
  const json = () => new NativeHeaders({ 'content-type': 'application/json' });
  const bridge = {
    // The service address the host was started with; the page's policy
    // allows it, whatever the page has stored.
    serviceOrigin: @ORIGIN@,
    invoke(name, payload, headers) {
      return command(name, payload, headers).then(resultOf);
    },
    // The reply's JSON text as UTF-8 bytes, for a reply too large to build
    // as values first (a vault's content).
    invokeJsonBytes(name, payload, headers) {
      return command(name, payload, headers).then((answer) => (answer.status === 200 ? answer.bytes : resultOf(answer)));
    },
    setZoom(factor) {
      return send('bridge', 'zoom', json(), encoder.encode(JSON.stringify({ factor }))).then(resultOf)
        .then(() => undefined);
    },
    readClipboardImage() {
      return send('bridge', 'clipboard-image', json(), encoder.encode('{}')).then(resultOf);
    },
  };
  Object.defineProperty(window, '__CBN_DESKTOP__', {
    value: Object.freeze(bridge), writable: false, configurable: false, enumerable: false,
  });
})();
)JS";
  std::string script(kScript);
  for (std::size_t at; (at = script.find("@CHANNEL@")) != std::string::npos;) script.replace(at, 9, page_channel::kGlobal);
  script.replace(script.find("@TOKEN@"), 7, token);
  script.replace(script.find("@ORIGIN@"), 8, nlohmann::json(std::string(service_origin)).dump());
  return script;
}

}  // namespace cbn::desktop
