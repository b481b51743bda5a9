/*
 * Builds the JavaScript that gives the page its bridge object, by filling three placeholders in a
 * fixed text. When it runs, the script first takes the channel function off window, then stops
 * unless it is on the app's address and no bridge exists yet. Calls then go through command() or
 * straight to send(), which adds the token and wraps the channel's callback in a promise, and
 * resultOf() turns the answer into a value or a rejection.
 */
#include "lib/page_bridge.h"

#include <nlohmann/json.hpp>

#include "lib/page_channel.h"

namespace cbn::desktop {

// The token goes between single quotes unescaped, so it must hold no quote, backslash or line
// break. It also marks byte arrays in the JSON text, so it must not occur in the arguments.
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
  const send = (route, name, headers, body, byteList) => new Promise((resolve, reject) => {
    if (typeof channel !== 'function') {
      reject('The desktop host cannot be reached');
      return;
    }
    headers.set('x-cbn-bridge', token);
    const sent = [];
    headers.forEach((value, key) => sent.push(key, value));
    channel(route, String(name), sent, body, (status, answer, isByteList) => {
      if (status === 0) reject(String(answer));
      else resolve({ status, bytes: answer, isByteList });
    }, byteList === true);
  });
  // The answer as a value; a failed call rejects with its one error string.
  const resultOf = ({ status, bytes, isByteList }) => {
    if (isByteList) return bytes;
    const text = decoder.decode(bytes);
    let value = null;
    if (text !== '') {
      try { value = JSON.parse(text); } catch (_) { value = text; }
    }
    if (status !== 200) throw (typeof value === 'string' ? value : String(value));
    return value;
  };
  // Stands for a byte array in the JSON text; no other string of the
  // arguments can hold the token.
  const standIn = '\u0000' + token + '\u0000';
  const marker = JSON.stringify(standIn);
  const command = (name, payload, headers, byteList) => {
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
      // A Uint8Array among the arguments crosses as a byte list (a JSON
      // array of numbers), which the channel writes from its bytes.
      const lists = [];
      const text = JSON.stringify(payload === undefined ? {} : payload, (key, value) => {
        if (!(value instanceof Uint8Array)) return value;
        lists.push(value);
        return standIn;
      });
      if (lists.length === 0) {
        body = encoder.encode(text);
      } else {
        body = [];
        text.split(marker).forEach((piece, i) => {
          if (i > 0) body.push(lists[i - 1]);
          body.push(piece);
        });
      }
    }
    return send('command', name, sent, body, byteList);
  };
  const json = () => new NativeHeaders({ 'content-type': 'application/json' });
  const bridge = {
    // The service address the host was started with; the page's policy
    // allows it, whatever the page has stored.
    serviceOrigin: @ORIGIN@,
    invoke(name, payload, headers) {
      return command(name, payload, headers, false).then(resultOf);
    },
    // As invoke, but a reply that is a byte list (a vault's content) comes
    // as a Uint8Array, read straight from the reply's text.
    invokeBytes(name, payload, headers) {
      return command(name, payload, headers, true).then(resultOf);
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
  // The name occurs twice, in the read and in the delete, hence the loop; it ends because kGlobal
  // does not itself contain the placeholder. The 9 is the placeholder's length and must change
  // with it.
  for (std::size_t at; (at = script.find("@CHANNEL@")) != std::string::npos;)
    script.replace(at, 9, page_channel::kGlobal);
  // Replaces one occurrence only. If the placeholder were gone from the script, find would give
  // npos and replace would throw std::out_of_range.
  script.replace(script.find("@TOKEN@"), 7, token);
  script.replace(script.find("@ORIGIN@"), 8, nlohmann::json(std::string(service_origin)).dump());
  return script;
}

}  // namespace cbn::desktop
