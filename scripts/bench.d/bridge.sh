#!/usr/bin/env bash
# The desktop bridge end to end: a local vault save of 1 and 20 MiB made from
# the page in the desktop host's web view, as the app makes it (the bytes
# written as a JSON array of numbers, the call's body handed to WebKit, read
# and decoded by the host, written and synced by the store), beside the
# page's conversion alone, and beside the way the page made it before (an
# array of numbers, then stringified). Goal: under 10 ms per MiB end to end,
# at 20 MiB too.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
host="$build/src/lib/cobaltnest-desktop-testing"
runs="${CBN_BENCH_RUNS:-5}"
[ -x "$host" ] || { echo "bridge bench: $host is missing (make build first)"; exit 1; }
command -v xvfb-run >/dev/null || { echo "bridge bench: xvfb-run is not installed"; exit 1; }

work="$(mktemp -d /tmp/cbn-bench-bridge.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Runs in the app's page. The conversion is the app's own code: its desktop
# module is not reachable from the page, so its source is compiled in here
# and called as saveLocalVaultBlob calls it.
(cd "$root/frontend_app" && node -e '
const ts = require("typescript");
const src = require("fs").readFileSync("src/desktop/invokeCommand.ts", "utf8");
const out = ts.transpileModule(src, { compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext } });
process.stdout.write(out.outputText.replace(/^export /gm, "").replace(/^import .*$/gm, ""));
') >"$work/save.js"
cat >>"$work/save.js" <<EOF_JS
const desktop = window.__CBN_DESKTOP__;
const id = await desktop.invoke('save_local_vault', {
  titleEncrypted: 'dGl0bGU=', ephClassicalPublic: 'ZWNw', ephPqCiphertext: 'cHFj', wrappedDek: 'ZGVr',
});
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];
const out = {};
for (const mib of [1, 20]) {
  const blob = new Uint8Array(mib << 20);
  for (let i = 0; i < blob.length; i++) blob[i] = (i * 2654435761) >>> 13;
  // The test host holds a large save until the page has made another
  // bridge call meanwhile (its proof that the main loop stays free): cheap
  // zoom calls keep coming until the save is answered.
  const timed = async (save) => {
    const t = performance.now();
    let saving = true;
    const saved = save().finally(() => (saving = false));
    while (saving) {
      await desktop.setZoom(1);
      await new Promise((r) => setTimeout(r, 1));
    }
    await saved;
    return performance.now() - t;
  };
  const f = { convert: [], total: [], oldConvert: [], oldTotal: [], transfer: [] };
  // The same body to a command that does not exist, as raw bytes: WebKit
  // carries it and the host reads it, then answers at once.
  const text = jsonWithByteArray({ id }, 'blob', blob);
  // Turns: the way the app saves now, then the way it saved before.
  for (let r = 0; r < $runs; r++) {
    let t = performance.now();
    jsonWithByteArray({ id }, 'blob', blob);
    f.convert.push(performance.now() - t);
    f.total.push(await timed(() => invokeJsonTextCommand('save_local_vault_blob', jsonWithByteArray({ id }, 'blob', blob))));
    t = performance.now();
    JSON.stringify({ id, blob: Array.from(blob) });
    f.oldConvert.push(performance.now() - t);
    f.oldTotal.push(await timed(() => desktop.invoke('save_local_vault_blob', { id, blob: Array.from(blob) })));
    t = performance.now();
    await desktop.invoke('no_such_command', text).catch(() => undefined);
    f.transfer.push(performance.now() - t);
  }
  out[mib] = Object.fromEntries(Object.entries(f).map(([k, v]) => [k, median(v)]));
}
return out;
EOF_JS

home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  CBN_DESKTOP_TEST_SCRIPT="$work/save.js" \
  timeout 600 xvfb-run -a -s "-screen 0 1280x860x24" "$host" >"$work/host.out" 2>"$work/host.err" || true

python3 - "$work/host.out" "$runs" <<'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()
result = next((l.split(' ', 2)[2] for l in lines if l.startswith('CBN-TEST result ')), None)
result = result or next((l for l in lines if l.startswith('CBN-TEST script-error')), None)
try:
    figures = json.loads(result) if result else None
except ValueError:
    figures = None
if not isinstance(figures, dict):
    print('bridge bench: the page did not answer:', result)
    sys.exit(1)
print(f"local vault save from the page in the desktop web view, median of {sys.argv[2]} runs")
print(f"  {'':40}{'end to end':>12}{'per MiB':>10}{'page conversion':>18}")
for mib, f in sorted(figures.items(), key=lambda kv: int(kv[0])):
    per = f['total'] / int(mib)
    print(f"  {mib + ' MiB save_local_vault_blob':40}{f['total']:>9.0f} ms{per:>7.1f} ms{f['convert']:>15.0f} ms"
          f"   (goal: under 10 ms per MiB) {'met' if per < 10 else 'NOT MET'}")
    print(f"  {'  of it, the body carried and read':40}{f['transfer']:>9.0f} ms{f['transfer'] / int(mib):>7.1f} ms")
    print(f"  {'  before: Array.from, then stringified':40}{f['oldTotal']:>9.0f} ms{f['oldTotal'] / int(mib):>7.1f} ms"
          f"{f['oldConvert']:>15.0f} ms")
PY
