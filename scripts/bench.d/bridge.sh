#!/usr/bin/env bash
# The desktop bridge end to end: a local vault save and load of 1 and 20 MiB
# made from the page in the desktop host's web view, as the app makes them,
# each stage beside it:
#   save  the page channel writes the arguments, the content as a JSON array
#         of numbers, into a memory file; the message reaches the host; the
#         store's thread decodes it; the store writes and syncs the file;
#         the answer goes back
#   load  the call reaches the host; the store reads the file and writes the
#         reply's JSON into a memory file; the answer reaches the page, whose
#         channel reads it into bytes
# The page's clock stops when the app's call would return; the host's stages
# come from the test program's timing of the same calls (one wall clock for
# both, read in whole milliseconds by the page). The byte-list writers and
# readers on their own: the command-payload bench. Beside them, the road
# through values (Array.from, JSON.stringify, JSON.parse) for reference.
# Goal: under 10 ms per MiB end to end, at 1 and at 20 MiB (set for the save;
# the load is held to it too).
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
host="$build/src/lib/cobaltnest-desktop-testing"
runs="${CBN_BENCH_RUNS:-7}"
[ -x "$host" ] || { echo "bridge bench: $host is missing (make build first)"; exit 1; }
command -v xvfb-run >/dev/null || { echo "bridge bench: xvfb-run is not installed"; exit 1; }

work="$(mktemp -d /tmp/cbn-bench-bridge.XXXXXX)"
trap 'rm -rf "$work"' EXIT

# Runs in the app's page, and calls the bridge as saveLocalVaultBlob and
# getLocalVaultBlob do. The app's desktop module is not reachable from the
# page: its source is compiled in here for numbersToBytes.
(cd "$root/frontend_app" && node -e '
const ts = require("typescript");
const src = require("fs").readFileSync("src/desktop/invokeCommand.ts", "utf8");
const out = ts.transpileModule(src, { compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext } });
process.stdout.write(out.outputText.replace(/^export /gm, "").replace(/^import .*$/gm, ""));
') >"$work/bridge.js"
cat >>"$work/bridge.js" <<EOF_JS
const desktop = window.__CBN_DESKTOP__;
const id = await desktop.invoke('save_local_vault', {
  titleEncrypted: 'dGl0bGU=', ephClassicalPublic: 'ZWNw', ephPqCiphertext: 'cHFj', wrappedDek: 'ZGVy',
});
const now = () => performance.timeOrigin + performance.now();
const runs = [];
const values = [];
for (const mib of [1, 20]) {
  // Ciphertext: every byte value, most of them with three digits.
  const blob = new Uint8Array(mib << 20);
  for (let i = 0; i < blob.length; i++) blob[i] = (i * 2654435761) >>> 13;
  for (let r = 0; r < $runs; r++) {
    const save = { label: 'save-' + mib + '-' + r, start: now() };
    const saving = desktop.invoke('save_local_vault_blob', { id, blob }, { 'x-cbn-bench': save.label });
    save.sent = now();
    await saving;
    save.done = now();
    const load = { label: 'load-' + mib + '-' + r, start: now() };
    const loading = desktop.invokeBytes('get_local_vault_blob', { id }, { 'x-cbn-bench': load.label });
    load.sent = now();
    const bytes = numbersToBytes(await loading);
    load.done = now();
    if (bytes.length !== blob.length || bytes.some((b, i) => b !== blob[i])) throw new Error('the load read other bytes');
    runs.push({ mib, save, load });
  }
  // The road through values, as the app took it before.
  for (let r = 0; r < Math.min($runs, 3); r++) {
    let t = now();
    await desktop.invoke('save_local_vault_blob', { id, blob: Array.from(blob) });
    const save = now() - t;
    t = now();
    numbersToBytes(await desktop.invoke('get_local_vault_blob', { id }));
    values.push({ mib, save, load: now() - t });
  }
}
return { runs, values };
EOF_JS

home="$work/home"
mkdir -p "$home"
HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
  CBN_DESKTOP_TEST_SCRIPT="$work/bridge.js" \
  timeout 900 xvfb-run -a -s "-screen 0 1280x860x24" "$host" >"$work/host.out" 2>"$work/host.err" || true

python3 - "$work/host.out" "$runs" <<'PY'
import json, statistics, sys
lines = open(sys.argv[1]).read().splitlines()
result = next((l.split(' ', 2)[2] for l in lines if l.startswith('CBN-TEST result ')), None)
result = result or next((l for l in lines if l.startswith('CBN-TEST script-error')), None)
try:
    page = json.loads(result) if result else None
except ValueError:
    page = None
if not isinstance(page, dict):
    print('bridge bench: the page did not answer:', result)
    sys.exit(1)
host = {}
for l in lines:
    if l.startswith('CBN-TEST command-timing '):
        t = json.loads(l.split(' ', 2)[2])
        host[t['label']] = t
sizes = sorted({r['mib'] for r in page['runs']})

def stages(kind):
    # Per size: each stage's median over the runs, in ms.
    out = {}
    for mib in sizes:
        rows = {}
        for r in (r for r in page['runs'] if r['mib'] == mib):
            p, h = r[kind], host[r[kind]['label']]
            if kind == 'save':
                spans = [('page: JSON written into the memory file', p['start'], p['sent']),
                         ('carried to the host and mapped', p['sent'], h['arrived']),
                         ('waiting for the store\'s thread', h['arrived'], h['started']),
                         ('host: arguments decoded', h['started'], h['decoded']),
                         ('store: file written and synced', h['decoded'], h['ran']),
                         ('back to the main loop', h['ran'], h['answering']),
                         ('answer written and sent', h['answering'], h['answered']),
                         ('answer carried to the page', h['answered'], p['done']),
                         ('end to end', p['start'], p['done'])]
            else:
                spans = [('call carried to the host', p['start'], h['arrived']),
                         ('waiting for the store\'s thread', h['arrived'], h['started']),
                         ('store: file read, JSON written into a memory file', h['started'], h['ran']),
                         ('back to the main loop', h['ran'], h['answering']),
                         ('answer sent', h['answering'], h['answered']),
                         ('carried to the page, read into bytes', h['answered'], p['done']),
                         ('end to end', p['start'], p['done'])]
            for name, a, b in spans:
                rows.setdefault(name, []).append(b - a)
        out[mib] = {name: statistics.median(v) for name, v in rows.items()}
    return out

def values_road(kind, mib):
    return statistics.median(v[kind] for v in page['values'] if v['mib'] == mib)

print(f"desktop bridge: a local vault's content from the page and back, median of {sys.argv[2]} runs each")
print("  (stages on one wall clock, the page's in whole ms; ms and ms per MiB)")
for kind, title in (('save', 'save_local_vault_blob'), ('load', 'get_local_vault_blob')):
    table = stages(kind)
    print(f"  {title:44}" + ''.join(f"{str(m) + ' MiB':>22}" for m in sizes))
    for name in table[sizes[0]]:
        cells = ''.join(f"{table[m][name]:>10.1f} ms{table[m][name] / m:>7.1f}/MiB" for m in sizes)
        print(f"    {name:42}{cells}")
    verdicts = []
    for m in sizes:
        per = table[m]['end to end'] / m
        verdicts.append(f"{m} MiB {per:.1f} ms/MiB " + ('met' if per < 10 else 'NOT MET'))
    print(f"    {'end to end per MiB':42}  (goal: under 10 ms per MiB) " + ', '.join(verdicts))
    cells = ''.join(f"{values_road(kind, m):>10.1f} ms{values_road(kind, m) / m:>7.1f}/MiB" for m in sizes)
    print(f"    {'for reference: through values':42}{cells}")
PY
