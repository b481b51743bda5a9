#!/usr/bin/env bash
# Service benchmark: the authenticated vault list (100 vaults) and 1 MiB
# vault uploads, driven by wrk on loopback; the list is set beside nginx
# serving a static file of the same size (the ceiling). Goal: the list call
# reaches at least 0.7 of nginx's requests per second. The service, nginx and
# wrk each run on two CPUs of their own (0-1, 2-3, 4-5), and nginx is tuned
# as for static files (sendfile, open_file_cache). The list is measured
# cached and right after a write (the write drops the cached answer). Then
# the same list call while 300 slow clients drip request heads
# (slow_clients.py). Goal: p99 under 100 ms.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${CBN_SERVICE_BIN:-$root/build/service/cobaltnest-service}"
duration="${CBN_BENCH_SECONDS:-5}"
threads=2
connections=16

for tool in wrk curl taskset; do
  command -v "$tool" >/dev/null || { echo "service bench: $tool is not installed (make deps)"; exit 1; }
done
nginx_bin="$(command -v nginx || echo /usr/sbin/nginx)"
[ -x "$bin" ] || { echo "service bench: $bin is missing (make native)"; exit 1; }
service_cpus=0-1 nginx_cpus=2-3 wrk_cpus=4-5
if [ "$(nproc)" -lt 6 ]; then
  # Too few CPUs to give each its own: all share, and the figures say so.
  service_cpus="0-$(($(nproc) - 1))" nginx_cpus="$service_cpus" wrk_cpus="$service_cpus"
fi

work="$(mktemp -d /tmp/cbn-bench-service-XXXXXX)"
service_pid=""
nginx_pid=""
cleanup() {
  if [ -n "$service_pid" ]; then { kill "$service_pid" && wait "$service_pid"; } 2>/dev/null || true; fi
  if [ -n "$nginx_pid" ]; then { kill -QUIT "$nginx_pid" && wait "$nginx_pid"; } 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# ---- the service ----
taskset -c "$service_cpus" "$bin" --listen 127.0.0.1:0 --data "$work/data" 2>"$work/service.log" &
service_pid=$!
for _ in $(seq 100); do
  grep -q "listening on" "$work/service.log" 2>/dev/null && break
  sleep 0.05
done
origin="$(grep -o 'http://[0-9.:]*' "$work/service.log" | head -1)"
[ -n "$origin" ] || { echo "service bench: the service did not start"; cat "$work/service.log"; exit 1; }
api="$origin/api"

b64() { head -c "$1" /dev/urandom | base64 -w0; }
json_field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }

auth_token="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
curl -sf -o /dev/null -H 'Content-Type: application/json' "$api/auth/register" --data-binary @- <<JSON
{"username":"bench","auth_token":"$auth_token","argon2_salt":"$(b64 16)",
 "argon2_params":{"m_cost":65536,"t_cost":3,"p_cost":4},
 "classical_public_key":"$(b64 32)","pq_public_key":"$(b64 1184)",
 "classical_priv_encrypted":"$(b64 60)","pq_priv_encrypted":"$(b64 2428)"}
JSON
token="$(curl -sf -H 'Content-Type: application/json' "$api/auth/login" \
  -d "{\"username\":\"bench\",\"auth_token\":\"$auth_token\"}" | json_field access_token)"
[ -n "$token" ] || { echo "service bench: sign-in failed"; exit 1; }

vault=""
for i in $(seq 100); do
  body="{\"title_encrypted\":\"$(b64 48)\",\"eph_classical_public\":\"$(b64 32)\",\"eph_pq_ciphertext\":\"$(b64 1088)\",\"wrapped_dek\":\"$(b64 60)\"}"
  id="$(curl -sf -H 'Content-Type: application/json' -H "Authorization: Bearer $token" "$api/mindmaps" -d "$body" | json_field id)"
  [ -n "$id" ] || { echo "service bench: creating vault $i failed"; exit 1; }
  [ -z "$vault" ] && vault="$id"
  curl -sf -o /dev/null -X PUT -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
    "$api/mindmaps/$id/meta" -d "{\"vault_color\":\"#7c3aed\",\"vault_labels\":[\"work\",\"ideas\"],\"vault_note_encrypted\":\"$(b64 60)\"}"
done
curl -sf -H "Authorization: Bearer $token" "$api/mindmaps" -o "$work/list.json"
list_bytes="$(wc -c <"$work/list.json")"

# ---- wrk runs ----
cat >"$work/upload.lua" <<LUA
wrk.method = "POST"
wrk.body = string.rep("x", 1048576)
wrk.headers["Content-Type"] = "application/octet-stream"
wrk.headers["Authorization"] = "Bearer $token"
LUA
# Every list comes right after a write to the same account, so none is
# answered from the cache: a PUT of one vault's labels, then the list.
cat >"$work/write_list.lua" <<LUA
local n = 0
local put = wrk.format("PUT", "/api/mindmaps/$vault/meta",
  { ["Content-Type"] = "application/json", ["Authorization"] = "Bearer $token" },
  '{"vault_color":"#7c3aed","vault_labels":["work","ideas"]}')
local list = wrk.format("GET", "/api/mindmaps", { ["Authorization"] = "Bearer $token" })
request = function()
  n = n + 1
  if n % 2 == 1 then return put end
  return list
end
LUA

run_wrk() { # label, wrk args...
  local label="$1"; shift
  taskset -c "$wrk_cpus" wrk --latency -t"$threads" -d"${duration}s" "$@" >"$work/$label.wrk" 2>&1 || true
}
rps() { awk '/Requests\/sec/ {print $2}' "$work/$1.wrk"; }
pct() { awk -v p="$2%" '$1 == p {print $2}' "$work/$1.wrk"; }
errors() { awk '/Non-2xx|Socket errors/ {print}' "$work/$1.wrk" | tr '\n' ' '; }

# ---- nginx with a static file of the same size ----
mkdir -p "$work/nginx/html" "$work/nginx/logs"
cp "$work/list.json" "$work/nginx/html/list.json"
chmod -R a+rX "$work"
nginx_port=""
for _ in 1 2 3 4 5; do
  port=$((20000 + RANDOM % 30000))
  cat >"$work/nginx/nginx.conf" <<CONF
worker_processes 2;
worker_cpu_affinity auto;
pid $work/nginx/nginx.pid;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  tcp_nopush on;
  tcp_nodelay on;
  open_file_cache max=1000 inactive=60s;
  open_file_cache_valid 60s;
  open_file_cache_errors on;
  keepalive_requests 1000000;
  keepalive_timeout 65;
  client_body_temp_path $work/nginx/tmp_body;
  proxy_temp_path $work/nginx/tmp_proxy;
  fastcgi_temp_path $work/nginx/tmp_fastcgi;
  uwsgi_temp_path $work/nginx/tmp_uwsgi;
  scgi_temp_path $work/nginx/tmp_scgi;
  default_type application/json;
  server {
    listen 127.0.0.1:$port;
    root $work/nginx/html;
  }
}
CONF
  taskset -c "$nginx_cpus" "$nginx_bin" -p "$work/nginx" -c "$work/nginx/nginx.conf" -e "$work/nginx/logs/error.log" -g 'daemon off;' &
  nginx_pid=$!
  for _ in $(seq 40); do
    curl -sf -o /dev/null "http://127.0.0.1:$port/list.json" && { nginx_port="$port"; break; }
    kill -0 "$nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  [ -n "$nginx_port" ] && break
  kill -QUIT "$nginx_pid" 2>/dev/null; wait "$nginx_pid" 2>/dev/null || true; nginx_pid=""
done
if [ -n "$nginx_port" ]; then
  run_wrk nginx -c"$connections" "http://127.0.0.1:$nginx_port/list.json"
fi

# The machine may be shared: service and nginx take turns, and each round
# gives its own ratio; the median of the rounds is the figure.
rounds="${CBN_BENCH_ROUNDS:-3}"
for r in $(seq "$rounds"); do
  run_wrk "list$r" -c"$connections" -H "Authorization: Bearer $token" "$api/mindmaps"
  [ -n "$nginx_port" ] && run_wrk "nginx$r" -c"$connections" "http://127.0.0.1:$nginx_port/list.json"
done
# The list after a write, and the write alone, to take the write's share out.
run_wrk write_list -c"$connections" -s "$work/write_list.lua" "$origin"
run_wrk upload -c4 -s "$work/upload.lua" "$api/mindmaps/$vault/upload"
peak_kib="$(awk '/VmHWM/ {print $2}' "/proc/$service_pid/status")"
port="${origin##*:}"
slow_report="$(python3 "$root/scripts/bench.d/slow_clients.py" 127.0.0.1 "$port" /api/mindmaps "$token" \
  "${CBN_BENCH_SLOW_CLIENTS:-300}" "${CBN_BENCH_SLOW_REQUESTS:-100}")"
rss_kib="$(awk '/VmRSS/ {print $2}' "/proc/$service_pid/status")"

# ---- figures ----
echo "vault list: 100 vaults, $list_bytes bytes per answer; wrk -t$threads -c$connections, ${duration}s per run, $rounds rounds"
echo "  CPUs: service $service_cpus, nginx $nginx_cpus (sendfile, open_file_cache), wrk $wrk_cpus"
ratios=""
for r in $(seq "$rounds"); do
  printf '  %-38s %10s req/s   p50 %-9s p90 %-9s p99 %-9s %s\n' "round $r: cobaltnest-service list" \
    "$(rps "list$r")" "$(pct "list$r" 50)" "$(pct "list$r" 90)" "$(pct "list$r" 99)" "$(errors "list$r")"
  if [ -n "$nginx_port" ]; then
    printf '  %-38s %10s req/s   p50 %-9s p90 %-9s p99 %-9s %s\n' "round $r: nginx static file (ceiling)" \
      "$(rps "nginx$r")" "$(pct "nginx$r" 50)" "$(pct "nginx$r" 90)" "$(pct "nginx$r" 99)" "$(errors "nginx$r")"
    ratios="$ratios $(awk -v s="$(rps "list$r")" -v n="$(rps "nginx$r")" 'BEGIN { printf "%.3f", (n > 0) ? s / n : 0 }')"
  fi
done
if [ -n "$nginx_port" ]; then
  echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | sort -n | awk '{ v[NR] = $1 } END {
    m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "  service / nginx, median of rounds: %.2f (goal: at least 0.70) %s\n", m, (m >= 0.7 ? "met" : "NOT MET") }'
else
  echo "  nginx could not be started; see $work/nginx/logs/error.log"
fi
echo "vault list right after a write (the cached answer dropped each time); wrk -t$threads -c$connections"
printf '  %-38s %10s req/s   p50 %-9s p90 %-9s p99 %-9s %s\n' "PUT meta, then GET list, alternating" \
  "$(rps write_list)" "$(pct write_list 50)" "$(pct write_list 90)" "$(pct write_list 99)" "$(errors write_list)"
awk -v r="$(rps write_list)" -v c="$(rps list1)" 'BEGIN {
  printf "  uncached lists: %.0f per second, each after its write (cached list, round 1: %.0f req/s)\n", r / 2, c }'
echo "vault upload: 1 MiB blobs, wrk -t$threads -c4"
printf '  %-38s %10s req/s   p50 %-9s p90 %-9s p99 %-9s %s\n' "POST /api/mindmaps/{id}/upload" \
  "$(rps upload)" "$(pct upload 50)" "$(pct upload 90)" "$(pct upload 99)" "$(errors upload)"
awk -v r="$(rps upload)" 'BEGIN { printf "  throughput: %.0f MiB/s\n", r }'
echo "$slow_report"
echo "service memory: peak (VmHWM) $((peak_kib / 1024)) MiB, resident after the runs $((rss_kib / 1024)) MiB"
