// Runs inside the desktop window's page (the body of an async function).
// Answers one JSON object that window_test.sh checks.
const bridge = window.__CBN_DESKTOP__;
const violations = [];
document.addEventListener('securitypolicyviolation', (e) =>
  violations.push({ directive: e.effectiveDirective, blocked: e.blockedURI }));
const out = {
  // Taken by the bridge before any page script ran.
  channel: typeof window.__CBN_PAGE_CHANNEL__,
  bridge: typeof bridge,
  frozen: bridge ? Object.isFrozen(bridge) : null,
  serviceOrigin: bridge?.serviceOrigin,
};
const settle = (promise) =>
  promise.then((value) => ({ ok: true, value }), (error) => ({ ok: false, error }));

out.page = { href: location.href, title: document.title, secure: window.isSecureContext };
out.firstList = await settle(bridge.invoke('list_local_vaults'));
out.created = await settle(bridge.invoke('save_local_vault', {
  titleEncrypted: 'dGl0bGU=', ephClassicalPublic: 'Yw==', ephPqCiphertext: 'cA==', wrappedDek: 'dw==',
}));
out.secondList = await settle(bridge.invoke('list_local_vaults', {}));
out.numberId = await settle(bridge.invoke('get_local_vault_detail', { id: 7 }));
out.unknown = await settle(bridge.invoke('no_such_command', {}));
out.trailingBlank = await settle(bridge.invoke('list_local_vaults ', {}));
out.blobSaved = await settle(bridge.invoke('save_local_vault_blob', { id: out.created.value, blob: [0, 1, 255] }));
out.blobRead = await settle(bridge.invoke('get_local_vault_blob', { id: out.created.value }));
// The page may hand its arguments over as JSON text it wrote as bytes.
const asText = new TextEncoder().encode(JSON.stringify({ id: out.created.value, blob: [9, 8, 7] }));
out.textBlobSaved = await settle(
  bridge.invoke('save_local_vault_blob', asText, { 'content-type': 'application/json' }),
);
out.textBlobRead = await settle(bridge.invoke('get_local_vault_blob', { id: out.created.value }));
// A Uint8Array argument crosses as a byte list, and invokeBytes reads a byte
// list back as bytes (any other reply as its value).
const asBytes = (r) => (r.ok ? { ok: true, bytes: r.value instanceof Uint8Array, value: Array.from(r.value) } : r);
out.bytesSaved = await settle(
  bridge.invoke('save_local_vault_blob', { id: out.created.value, blob: new Uint8Array([0, 10, 100, 255]) }),
);
out.bytesRead = asBytes(await settle(bridge.invokeBytes('get_local_vault_blob', { id: out.created.value })));
out.emptySaved = await settle(bridge.invoke('save_local_vault_blob', { id: out.created.value, blob: new Uint8Array(0) }));
out.emptyRead = asBytes(await settle(bridge.invokeBytes('get_local_vault_blob', { id: out.created.value })));
out.listAsValue = await settle(bridge.invokeBytes('list_local_vaults', {}));
out.blobMissing = await settle(bridge.invokeBytes('get_local_vault_blob', { id: 'no-such-vault' }));
// A text holding NUL characters beside a byte array stays that text.
out.nulText = await settle(bridge.invoke('get_local_vault_detail', { id: 'a\u0000b', blob: new Uint8Array([1]) }));

// A 20 MiB save runs off the host's main loop. While it is under way the
// page keeps calling the host with a call only its main loop answers (zoom)
// and counts its own timer ticks and animation frames. The host holds the
// save until its main loop has turned and answered one of these calls
// (CBN-TEST large-save). Run on the main loop instead, the same save gets
// no answered call at all and a few frames in twenty seconds; the page's
// timer ticks either way (it runs in the web process), so it alone proves
// nothing.
{
  const big = new Uint8Array(20 * 1024 * 1024).fill(7);
  let ticks = 0;
  let frames = 0;
  let pings = 0;
  let saving = true;
  const timer = setInterval(() => { ticks += 1; }, 1);
  const frame = () => {
    if (!saving) return;
    frames += 1;
    requestAnimationFrame(frame);
  };
  // invoke() has written the body by the time it returns: count from there.
  const save = settle(bridge.invoke('save_local_vault_blob', { id: out.created.value, blob: big }));
  requestAnimationFrame(frame);
  const pinging = (async () => {
    while (saving) {
      await bridge.setZoom(1);
      if (saving) pings += 1;
    }
  })();
  const saved = await save;
  saving = false;
  const during = { ticks, frames, pings };
  clearInterval(timer);
  await pinging;
  out.bigSave = { ok: saved.ok, error: saved.error, ...during };
  out.bigBlobBack = await settle(bridge.invokeBytes('get_local_vault_blob', { id: out.created.value }))
    .then((r) => (r.ok ? { ok: true, length: r.value.length, sevens: r.value.every((b) => b === 7) } : r));
}

// The export dialog spins a nested loop; a call made meanwhile must wait.
const order = [];
const bytes = new TextEncoder().encode('{"root":"Roadmap \u2013 Q3"}');
const name = btoa(String.fromCharCode(...new TextEncoder().encode('Roadmap \u2013 Q3.json')));
const exporting = settle(bridge.invoke('save_export_file', bytes, { 'x-file-name': name })).then((r) => {
  order.push('export');
  return r;
});
const listing = settle(bridge.invoke('list_local_vaults', {})).then((r) => {
  order.push('list');
  return r;
});
out.exported = await exporting;
await listing;
out.order = order;
out.exportAsJson = await settle(bridge.invoke('save_export_file', { bytes: [1, 2] }));
out.exportBuffer = await settle(bridge.invoke('save_export_file', bytes.buffer, { 'x-file-name': btoa('a.txt') }));

out.zoom = await settle(bridge.setZoom(1.25));
out.badZoom = await settle(bridge.setZoom(-1));
await bridge.setZoom(1);
out.clipboard = await settle(bridge.readClipboardImage());

// What the policy must allow for the app, and what it must block.
out.crypto = typeof crypto.subtle?.digest === 'function'
  ? Array.from(new Uint8Array(await crypto.subtle.digest('SHA-256', new Uint8Array([97, 98, 99])))).slice(0, 4)
  : null;
out.localStorage = (() => { localStorage.setItem('cbn-test', '1'); return localStorage.getItem('cbn-test'); })();
out.indexedDB = await new Promise((resolve) => {
  const open = indexedDB.open('cbn-window-test', 1);
  open.onupgradeneeded = () => open.result.createObjectStore('s');
  open.onsuccess = () => { open.result.close(); resolve('opened'); };
  open.onerror = () => resolve(String(open.error));
});
// (module (func (export "f") (result i32) i32.const 42))
const wasm = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 5, 1, 96, 0, 1, 127, 3, 2, 1, 0, 7, 5, 1, 1, 102, 0, 0,
  10, 6, 1, 4, 0, 65, 42, 11]);
out.wasm = await WebAssembly.instantiate(wasm).then((m) => m.instance.exports.f(), (e) => String(e));
out.worker = await new Promise((resolve) => {
  try {
    const url = URL.createObjectURL(new Blob(['onmessage = (e) => postMessage(e.data * 2)'], { type: 'text/javascript' }));
    const worker = new Worker(url);
    worker.onmessage = (e) => resolve(e.data);
    worker.onerror = (e) => resolve('error: ' + e.message);
    worker.postMessage(21);
  } catch (e) { resolve('throws: ' + e); }
});
out.inlineScript = await new Promise((resolve) => {
  window.__cbnInlineRan = false;
  const script = document.createElement('script');
  script.textContent = 'window.__cbnInlineRan = true;';
  document.head.appendChild(script);
  setTimeout(() => resolve(window.__cbnInlineRan), 50);
});
out.foreignFetch = await fetch('http://127.0.0.2:9/').then(() => 'fetched', (e) => 'blocked');
// The default service origin is allowed (nothing listens there: a network
// error, not a policy violation).
out.serviceFetch = await fetch('http://127.0.0.1:8787/api/health').then(() => 'fetched', (e) => 'failed');
await new Promise((resolve) => setTimeout(resolve, 50));
out.violations = violations;
out.stylesheetRules = Array.from(document.styleSheets).length;
out.rootText = document.getElementById('root')?.textContent?.slice(0, 40) ?? null;
out.paint = performance.getEntriesByType('paint').map((e) => e.name);
// For the next launch (window_test_origin.js).
localStorage.setItem('cobaltnest-server-url', 'http://127.0.0.3:9');
return out;
