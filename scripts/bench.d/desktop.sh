#!/usr/bin/env bash
# Desktop host against Debian's Chromium in app mode, both opening the same
# built web app in a 1280x860 window under Xvfb. The host reads its embedded
# assets; Chromium loads the page from the Cobaltnest service itself (--web),
# as a browser user would:
#   - time from exec to the web app's first contentful paint in the window
#   - peak memory of the whole process tree (host + web processes, or every
#     Chromium process): the sum of each process's peak RSS (VmHWM), and the
#     proportional set size (PSS) once painted
# Median of CBN_BENCH_RUNS runs (default 5) of each, as a user's later
# launches are: one warm-up run first sets up each program's profile (web
# storage, caches), which the measured runs then reuse.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
case "$build" in /*) ;; *) build="$root/$build" ;; esac
# The test program: the shipped one plus the hooks that report the paint.
host="$build/src/lib/cobaltnest-desktop-testing"
service="${CBN_SERVICE_BIN:-$build/service/cobaltnest-service}"
dist="${CBN_WEB_DIST:-$root/frontend_app/dist}"
runs="${CBN_BENCH_RUNS:-5}"
chromium="$(command -v chromium || true)"
for need in "$host" "$service" "$dist/index.html"; do
  [ -e "$need" ] || { echo "desktop bench: $need is missing (make build first)"; exit 1; }
done
[ -n "$chromium" ] || { echo "desktop bench: chromium is not installed"; exit 1; }
command -v xvfb-run >/dev/null || { echo "desktop bench: xvfb-run is not installed"; exit 1; }

work="$(mktemp -d /tmp/cbn-bench-desktop.XXXXXX)"
service_pid="" beacon_pid=""
cleanup() {
  local pid
  for pid in "$service_pid" "$beacon_pid"; do
    if [ -n "$pid" ] && kill "$pid" 2>/dev/null; then wait "$pid" 2>/dev/null || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

# Sums VmHWM and PSS (kB) over a process and all its descendants.
cat >"$work/tree_memory.py" <<'PY'
import os, sys
root = int(sys.argv[1])
children = {}
for entry in os.listdir('/proc'):
    if not entry.isdigit():
        continue
    try:
        with open(f'/proc/{entry}/stat') as f:
            ppid = int(f.read().rsplit(')', 1)[1].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    except (OSError, IndexError, ValueError):
        pass
tree, todo = [], [root]
while todo:
    pid = todo.pop()
    tree.append(pid)
    todo.extend(children.get(pid, []))
hwm = pss = 0
for pid in tree:
    try:
        with open(f'/proc/{pid}/status') as f:
            for line in f:
                if line.startswith('VmHWM:'):
                    hwm += int(line.split()[1])
        with open(f'/proc/{pid}/smaps_rollup') as f:
            for line in f:
                if line.startswith('Pss:'):
                    pss += int(line.split()[1])
    except OSError:
        pass
print(hwm, pss, len(tree))
PY

# Page script for the host: waits for the first contentful paint and
# answers its wall-clock time in ms, with the page's own start-up phases.
cat >"$work/paint.js" <<'EOF_JS'
for (let i = 0; i < 400; i++) {
  const paint = performance.getEntriesByType('paint').find((e) => e.name === 'first-contentful-paint');
  if (paint) {
    const nav = performance.getEntriesByType('navigation')[0];
    const at = (t) => Math.round(performance.timeOrigin + t);
    return { fcp: at(paint.startTime), navigation: at(0), html: at(nav.responseEnd), dcl: at(nav.domContentLoadedEventEnd) };
  }
  await new Promise((r) => setTimeout(r, 25));
}
return -1;
EOF_JS

# Receives the page's first-contentful-paint beacon on a port of its own;
# the page itself comes from the service.
cat >"$work/beacon.py" <<'PY'
import http.server, socketserver, sys
report = sys.argv[1]
class Handler(http.server.BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', 0)))
        with open(report, 'ab') as f:
            f.write(body + b'\n')
        self.send_response(204)
        self.send_header('Access-Control-Allow-Origin', '*')
        self.end_headers()
socketserver.TCPServer.allow_reuse_address = True
with socketserver.ThreadingTCPServer(('127.0.0.1', 0), Handler) as httpd:
    print(httpd.server_address[1], flush=True)
    httpd.serve_forever()
PY
python3 "$work/beacon.py" "$work/paint.txt" >"$work/beacon-port.txt" &
beacon_pid=$!
for _ in $(seq 1 100); do [ -s "$work/beacon-port.txt" ] && break; sleep 0.05; done
beacon_port="$(head -1 "$work/beacon-port.txt")"
[ -n "$beacon_port" ] || { echo "desktop bench: the beacon receiver did not start"; exit 1; }

# The same build with one probe in its page, served by the service.
cp -r "$dist" "$work/web"
python3 - "$work/web/index.html" "$beacon_port" <<'PY'
import sys
path, port = sys.argv[1], sys.argv[2]
probe = ("<script>new PerformanceObserver((l)=>{for(const e of l.getEntries())"
         "if(e.name==='first-contentful-paint')navigator.sendBeacon('http://127.0.0.1:" + port + "/',"
         "String(performance.timeOrigin+e.startTime))}).observe({type:'paint',buffered:true})</script>")
page = open(path).read()
open(path, 'w').write(page.replace('</head>', probe + '</head>', 1))
PY
"$service" --listen 127.0.0.1:0 --data "$work/service-data" --web "$work/web" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 200); do grep -q "listening on" "$work/service.log" 2>/dev/null && break; sleep 0.05; done
origin="$(grep -o 'http://[0-9.:]*' "$work/service.log" | head -1)"
[ -n "$origin" ] || { echo "desktop bench: the service did not start"; cat "$work/service.log"; exit 1; }

cat >"$work/inside.sh" <<'EOF_INSIDE'
set -uo pipefail
work="$1"; host="$2"; chromium="$3"; origin="$4"; runs="$5"
now_ms() { echo $(( $(date +%s%N) / 1000000 )); }

run_host() {  # prints: paint_ms hwm_kb pss_kb processes
  local home="$work/host-home"
  mkdir -p "$home"
  rm -f "$work/hold" && mkfifo "$work/hold"
  local start; start=$(now_ms)
  HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache" \
    CBN_DESKTOP_TEST_SCRIPT="$work/paint.js" CBN_DESKTOP_TEST_HOLD=stdin \
    "$host" <"$work/hold" >"$work/host.out" 2>/dev/null &
  local pid=$!
  exec 4>"$work/hold"
  for _ in $(seq 1 600); do grep -q "CBN-TEST holding" "$work/host.out" 2>/dev/null && break; sleep 0.05; done
  sleep 1
  local memory; memory=$(python3 "$work/tree_memory.py" $pid)
  echo close >&4; exec 4>&-
  wait $pid 2>/dev/null
  # Phases after exec: the host ready to start the toolkit, the window
  # mapped, the page's load started (the web process is up), its navigation (in the web process),
  # the HTML received, DOMContentLoaded, first contentful paint.
  python3 - "$work/host.out" "$start" >>"$work/phases.txt" <<'PY'
import json, sys
lines = open(sys.argv[1]).read().splitlines()
start = int(sys.argv[2])
phase = {l.split()[2].split('=')[0]: int(l.split('=')[1]) for l in lines if l.startswith('CBN-TEST phase ')}
page = next((json.loads(l.split(' ', 2)[2]) for l in lines if l.startswith('CBN-TEST result ')), -1)
if isinstance(page, dict):
    marks = [phase.get('host-ready'), phase.get('window-mapped'), phase.get('load-started'),
             page['navigation'], page['html'], page['dcl'], page['fcp']]
    print(' '.join(str(m - start if m else -1) for m in marks))
PY
  local painted; painted=$(grep "^CBN-TEST result " "$work/host.out" | head -1 | cut -d' ' -f3- | python3 -c "import json,sys; r=json.loads(sys.stdin.read() or '-1'); print(r['fcp'] if isinstance(r, dict) else -1)")
  echo "$(python3 -c "print(round(float('${painted:--1}') - $start))") $memory"
}

run_chromium() {
  local profile="$work/chromium-profile"
  rm -f "$work/paint.txt"
  local start; start=$(now_ms)
  setsid "$chromium" --app="$origin/" --user-data-dir="$profile" --no-first-run \
    --no-default-browser-check --no-sandbox --window-size=1280,860 --disable-extensions \
    --disable-background-networking --disable-component-update --disable-sync --password-store=basic \
    >/dev/null 2>&1 &
  local pid=$!
  for _ in $(seq 1 600); do [ -s "$work/paint.txt" ] && break; sleep 0.05; done
  sleep 1
  local memory; memory=$(python3 "$work/tree_memory.py" $pid)
  kill -- -$pid 2>/dev/null; wait $pid 2>/dev/null
  local painted; painted=$(head -1 "$work/paint.txt" 2>/dev/null)
  echo "$(python3 -c "print(round(float('${painted:--1}') - $start))") $memory"
}

run_host warm >/dev/null
run_chromium warm >/dev/null
rm -f "$work/phases.txt"
for i in $(seq 1 "$runs"); do
  echo "host $(run_host $i)"
  echo "chromium $(run_chromium $i)"
done
EOF_INSIDE

xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/inside.sh" "$work" "$host" "$chromium" "$origin" "$runs" \
  >"$work/results.txt"

python3 - "$work/phases.txt" <<'PY'
import statistics, sys
names = ['host ready to start GTK', 'window on the screen', 'page load started', 'page navigation start',
         'HTML received', 'DOMContentLoaded', 'first contentful paint']
rows = [list(map(int, l.split())) for l in open(sys.argv[1]) if l.strip()]
if rows:
    print('where the desktop host\'s start-up goes (ms after exec, median):')
    for i, name in enumerate(names):
        print(f"  {name:32}{statistics.median(r[i] for r in rows):>8.0f}")
PY

python3 - "$work/results.txt" <<'PY'
import statistics, sys
rows = {'host': [], 'chromium': []}
for line in open(sys.argv[1]):
    name, paint, hwm, pss, procs = line.split()
    rows[name].append((int(paint), int(hwm), int(pss), int(procs)))
def med(name, i):
    return statistics.median(r[i] for r in rows[name])
h, c = 'host', 'chromium'
if not rows[h] or not rows[c] or min(r[0] for r in rows[h] + rows[c]) < 0:
    print('desktop bench: a run did not paint:', dict(rows)); sys.exit(1)
print(f"{'':34}{'desktop host':>14}{'chromium --app':>16}{'host/chromium':>15}")
print(f"{'exec to first contentful paint':34}{med(h,0):>11.0f} ms{med(c,0):>13.0f} ms{med(h,0)/med(c,0):>15.2f}")
print(f"{'peak memory (sum of VmHWM)':34}{med(h,1)/1024:>11.1f} MB{med(c,1)/1024:>13.1f} MB{med(h,1)/med(c,1):>15.2f}")
print(f"{'memory once painted (PSS)':34}{med(h,2)/1024:>11.1f} MB{med(c,2)/1024:>13.1f} MB{med(h,2)/med(c,2):>15.2f}")
print(f"{'processes':34}{med(h,3):>14.0f}{med(c,3):>16.0f}")
print(f"median of {len(rows[h])} runs each; goal: host/chromium below 1 on every line")
PY
