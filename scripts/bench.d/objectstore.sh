#!/usr/bin/env bash
# Object-store benchmark: 1 MiB uploads to the service backed by a
# throw-away Ceph gateway (deploy/objectstore), once by the presigned PUT a
# browser makes (init, PUT to the store, complete) and once through the
# service (the bytes posted to the API, which writes them to the store).
# Goal: the presigned road is not slower than the one through the service.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${CBN_SERVICE_BIN:-$root/build/service/cobaltnest-service}"
count="${CBN_BENCH_UPLOADS:-30}"
[ -x "$bin" ] || { echo "objectstore bench: $bin is missing (make native)"; exit 1; }

work="$(mktemp -d /tmp/cbn-bench-objectstore-XXXXXX)"
service_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then { kill "$service_pid" && wait "$service_pid"; } 2>/dev/null || true; fi
  "$root/deploy/objectstore" down "$work/objectstore" || true
  rm -rf "$work"
}
trap cleanup EXIT

if ! "$root/deploy/objectstore" up "$work/objectstore" >"$work/objectstore.log" 2>&1; then
  echo "objectstore bench: the Ceph gateway did not start"
  tail -20 "$work/objectstore.log"
  exit 1
fi
# shellcheck disable=SC1091
source "$work/objectstore/objectstore.env"
"$bin" --listen 127.0.0.1:0 --data "$work/data" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 200); do
  grep -q "listening on" "$work/service.log" 2>/dev/null && break
  sleep 0.05
done
origin="$(grep -o 'http://[0-9.:]*' "$work/service.log" | head -1)"
[ -n "$origin" ] || { echo "objectstore bench: the service did not start"; cat "$work/service.log"; exit 1; }
python3 "$root/scripts/bench.d/objectstore_uploads.py" "$origin" "$count"
