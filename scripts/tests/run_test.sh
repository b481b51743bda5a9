#!/usr/bin/env bash
# scripts/run.sh without a display: it announces only the service it started
# itself, and says so plainly when another program holds the port.
#   run_test.sh <build-dir>
set -uo pipefail
build="$1"
here="$(cd "$(dirname "$0")" && pwd)"
run="$here/../run.sh"
work="$(mktemp -d)"
fail=0
check() {  # check <label> <command...>
  local label="$1"; shift
  if "$@"; then echo "ok   $label"; else echo "FAIL $label"; fail=1; fi
}
# A check that passes when its command fails (called through check).
# shellcheck disable=SC2317
fails() {
  if "$@"; then return 1; fi
}
free_port() { python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }
unset DISPLAY WAYLAND_DISPLAY
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
mkdir -p "$HOME"

# Another program answers on the port, as a web server would.
python3 -u -c '
import http.server, sys
server = http.server.HTTPServer(("127.0.0.1", 0), http.server.SimpleHTTPRequestHandler)
print(server.server_address[1], flush=True)
server.serve_forever()' >"$work/other.port" 2>/dev/null &
other=$!
until [ -s "$work/other.port" ] || ! kill -0 $other 2>/dev/null; do sleep 0.05; done
taken="$(cat "$work/other.port")"
BUILD_DIR="$build" CBN_PORT="$taken" timeout 120 bash "$run" </dev/null >"$work/taken.out" 2>"$work/taken.err"
status=$?
check "a taken port ends run.sh with status 1" test "$status" -eq 1
check "it says the port is taken" grep -q "run: port $taken is taken by another program" "$work/taken.err"
check "it announces no address" fails grep -q "open http" "$work/taken.out"
kill $other 2>/dev/null; wait $other 2>/dev/null

# A free port: the address is announced once the service holds it, and the
# service answers there.
port="$(free_port)"
BUILD_DIR="$build" CBN_PORT="$port" bash "$run" </dev/null >"$work/free.out" 2>"$work/free.err" &
runner=$!
until grep -q "open http://127.0.0.1:$port/" "$work/free.out" 2>/dev/null || ! kill -0 $runner 2>/dev/null; do
  sleep 0.05
done
check "a free port is announced" grep -q "open http://127.0.0.1:$port/ in a browser" "$work/free.out"
check "the service started there answers" curl -fsS -o /dev/null "http://127.0.0.1:$port/api/oidc/providers"
kill -TERM $runner 2>/dev/null
wait $runner 2>/dev/null
check "stopping run.sh stops its service" fails curl -fsS -o /dev/null "http://127.0.0.1:$port/"

rm -rf "$work"
exit $fail
