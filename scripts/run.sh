#!/usr/bin/env bash
# Starts the Cobaltnest service (serving the built web app on the same
# origin) and then the desktop window pointed at it. Without a display the
# service stays up and the browser address is printed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
port="${CBN_PORT:-8787}"
service_bin="$build/service/cobaltnest-service"
desktop_bin="$build/src/lib/cobaltnest-desktop"

for bin in "$service_bin" "$desktop_bin"; do
  [ -x "$bin" ] || { echo "run: $bin is missing; run 'make build' first" >&2; exit 1; }
done

# The desktop page's origin is the app's own scheme. The service says on
# standard error when it holds the port: only that line, from this service,
# counts; an answer on the port may come from any program.
log="$(mktemp "${TMPDIR:-/tmp}/cbn-run-service.XXXXXX")"
"$service_bin" --listen "127.0.0.1:$port" --web "$root/frontend_app/dist" --allow-origin cbn://app 2>"$log" &
service_pid=$!
trap 'kill "$service_pid" 2>/dev/null || true; wait "$service_pid" 2>/dev/null || true; rm -f "$log"' EXIT
trap 'exit 130' INT TERM

until grep -qx "listening on http://127.0.0.1:$port" "$log"; do
  if ! kill -0 "$service_pid" 2>/dev/null; then
    wait "$service_pid" 2>/dev/null || true
    cat "$log" >&2
    if grep -q "cannot listen on" "$log"; then
      echo "run: port $port is taken by another program; stop it, or choose another port with CBN_PORT" >&2
    else
      echo "run: the service did not start" >&2
    fi
    exit 1
  fi
  sleep 0.1
done
# The service's own messages from here on.
tail -n +1 -f --pid="$service_pid" "$log" >&2 &

address="http://127.0.0.1:$port/"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  echo "Cobaltnest: service at $address; opening the desktop window"
  # The window talks to the service started here, whatever port it took,
  # and, when the service keeps its objects in S3 (CBN_OBJECT_STORE and
  # CBN_S3_ENDPOINT, e.g. from deploy/objectstore's env file), to that store.
  store_origin=""
  [[ "${CBN_OBJECT_STORE:-}" == s3://* ]] && store_origin="${CBN_S3_ENDPOINT:-}"
  CBN_SERVICE_ORIGIN="http://127.0.0.1:$port" CBN_OBJECT_STORE_ORIGINS="$store_origin" "$desktop_bin" || echo "run: the desktop window ended with status $?" >&2
else
  echo "Cobaltnest: no display for the desktop window."
  echo "Cobaltnest: open $address in a browser (Ctrl+C stops the service)."
  wait "$service_pid"
fi
