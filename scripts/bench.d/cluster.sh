#!/usr/bin/env bash
# Cluster benchmark: the authenticated vault list (100 vaults), and saves
# (a new version of a map, by 32 users at once), through nginx in front of
# one and of two service instances on PostgreSQL (deploy/cluster), beside the
# single process on SQLite. Every part has CPUs of its own, sized as separate
# machines would be so that the shared parts are not what runs out: each
# instance one CPU (0, and 1 for the second; the SQLite process 0 too),
# nginx 2-3, PostgreSQL 4-5, wrk 6-7. PostgreSQL does not sync its commits
# (CBN_PG_FAST): on a machine of its own they would not queue on the disk the
# instances' files go to. Each run prints how many CPUs each part kept busy,
# which shows the part that was the limit (on a busy machine: whether a part
# got its CPUs at all). All three set-ups stay up, and several rounds take
# turns (SQLite, one, two) so that a busy moment on a shared machine falls on
# all of them; the median of the rounds is the figure. Goals: two instances
# give at least 1.6 times the requests per second of one, on the list and on
# saves; one instance serves the list at least half as fast as SQLite.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
bin="${CBN_SERVICE_BIN:-$root/build/service/cobaltnest-service}"
duration="${CBN_BENCH_SECONDS:-5}"
connections=32
rounds="${CBN_BENCH_ROUNDS:-3}"
# The layout (see the top): the first instance's CPUs serve the SQLite
# process and the one-instance set-up, so each instance gets the same.
instance_cpus=(0 1)
proxy_cpus=2-3
database_cpus=4-5
load_cpus=6-7

for tool in wrk curl taskset; do
  command -v "$tool" >/dev/null || { echo "cluster bench: $tool is not installed (make deps)"; exit 1; }
done
[ -x "$bin" ] || { echo "cluster bench: $bin is missing (make native)"; exit 1; }
if [ "$(nproc)" -lt 8 ]; then
  echo "cluster bench: needs 8 CPUs to give each instance, the database and wrk their own (this machine has $(nproc)); skipped"
  exit 0
fi

work="$(mktemp -d /tmp/cbn-bench-cluster-XXXXXX)"
sqlite_pid=""
cleanup() {
  if [ -n "$sqlite_pid" ]; then { kill "$sqlite_pid" && wait "$sqlite_pid"; } 2>/dev/null || true; fi
  for c in one two; do
    if [ -d "$work/$c" ]; then "$root/deploy/cluster" down "$work/$c" >/dev/null 2>&1 || true; fi
  done
  rm -rf "$work"
}
trap cleanup EXIT

b64() { head -c "$1" /dev/urandom | base64 -w0; }
json_field() { sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p"; }

# Registers NAME at the origin and signs it in; prints its access token.
# Further arguments go to the registration's curl (a source address).
sign_up() { # origin, name, curl arguments...
  local api="$1/api" name="$2" auth_token
  shift 2
  auth_token="$(head -c 32 /dev/urandom | od -An -tx1 | tr -d ' \n')"
  curl -sf -o /dev/null "$@" -H 'Content-Type: application/json' "$api/auth/register" --data-binary @- <<JSON
{"username":"$name","auth_token":"$auth_token","argon2_salt":"$(b64 16)",
 "argon2_params":{"m_cost":65536,"t_cost":3,"p_cost":4},
 "classical_public_key":"$(b64 32)","pq_public_key":"$(b64 1184)",
 "classical_priv_encrypted":"$(b64 60)","pq_priv_encrypted":"$(b64 2428)"}
JSON
  curl -sf -H 'Content-Type: application/json' "$api/auth/login" \
    -d "{\"username\":\"$name\",\"auth_token\":\"$auth_token\"}" | json_field access_token
}

# Makes a vault for the token at the origin; prints its id.
new_vault() { # origin, token
  curl -sf -H 'Content-Type: application/json' -H "Authorization: Bearer $2" "$1/api/mindmaps" \
    -d "{\"title_encrypted\":\"$(b64 48)\",\"eph_classical_public\":\"$(b64 32)\",\"eph_pq_ciphertext\":\"$(b64 1088)\",\"wrapped_dek\":\"$(b64 60)\"}" |
    json_field id
}

# Registers a user with 100 vaults at the origin; prints its access token.
# The vaults are made ten at a time (on a busy machine one by one took
# minutes).
prepare() {
  local token lane pids=()
  token="$(sign_up "$1" bench)"
  for lane in $(seq 10); do
    (
      for _ in $(seq 10); do
        id="$(new_vault "$1" "$token")"
        curl -sf -o /dev/null -X PUT -H 'Content-Type: application/json' -H "Authorization: Bearer $token" \
          "$1/api/mindmaps/$id/meta" -d "{\"vault_color\":\"#7c3aed\",\"vault_labels\":[\"work\",\"ideas\"]}"
      done
    ) &
    pids+=($!)
  done
  for lane in "${pids[@]}"; do wait "$lane" || { echo "cluster bench: a vault was not made" >&2; exit 1; }; done
  echo "$token"
}

# Registers user N with one vault at the origin; prints "token vault-id".
# Each registers from an address of its own (the registration limit counts
# per address).
saver() { # origin, n
  local token
  token="$(sign_up "$1" "saver$2" --interface "127.0.1.$2")"
  echo "$token $(new_vault "$1" "$token")"
}

# The 32 savers of an origin, registered side by side (each sign-in hashes);
# their lines go to the file.
prepare_savers() { # origin, file
  local n pids=()
  for n in $(seq 32); do
    saver "$1" "$n" >"$2.$n" &
    pids+=($!)
  done
  wait "${pids[@]}"
  for n in $(seq 32); do cat "$2.$n"; done >"$2"
  [ "$(grep -c ' [0-9a-f-]\{36\}$' "$2")" -eq 32 ] || { echo "cluster bench: a saver was not made"; exit 1; }
}

# Each request saves 16 KiB to the next user's vault; the two wrk threads
# start half-way apart in the list.
cat >"$work/save.lua" <<'LUA'
local savers = {}
for line in io.lines(os.getenv("CBN_BENCH_SAVERS")) do
  local token, id = line:match("(%S+) (%S+)")
  savers[#savers + 1] = { token, id }
end
local body = string.rep("x", 16384)
local started = 0
function setup(thread)
  thread:set("next", started)
  started = started + 16
end
function request()
  next = next % #savers + 1
  local s = savers[next]
  return wrk.format("POST", "/api/mindmaps/" .. s[2] .. "/upload",
    { ["Authorization"] = "Bearer " .. s[1], ["Content-Type"] = "application/octet-stream" }, body)
end
LUA

# The processes of a set-up by part, as cpu_use.py takes them.
parts() { # set-up
  if [ "$1" = sqlite ]; then
    echo "instances=$sqlite_pid"
    return
  fi
  local d="$work/$1"
  echo "instances=$(cat "$d"/instance-*.pid | paste -sd,)" "nginx=$(cat "$d/nginx/nginx.pid")" \
    "postgres=$(head -1 "$d/pg/data/postmaster.pid")"
}
# wrk under cpu_use.py: LABEL.wrk gets wrk's report, LABEL.cpu the CPUs
# each part used.
load() { # label, set-up, wrk arguments...
  local label="$1" setup="$2"
  shift 2
  # shellcheck disable=SC2046 # one word per part
  python3 "$root/scripts/bench.d/cpu_use.py" "$work/$label.cpu" $(parts "$setup") -- \
    taskset -c "$load_cpus" wrk --latency -t2 -c"$connections" -d"${duration}s" "$@" >"$work/$label.wrk" 2>&1 || true
}
# CBN_BENCH_PROFILE=DIR: each list run's instances under perf, DIR/LABEL.perf.
run_wrk() { # label, set-up, origin, token
  local perf_pid=""
  if [ -n "${CBN_BENCH_PROFILE:-}" ]; then
    mkdir -p "$CBN_BENCH_PROFILE"
    perf record -q -F 2999 -g -o "$CBN_BENCH_PROFILE/$1.perf" \
      -p "$(parts "$2" | tr ' ' '\n' | sed -n 's/^instances=//p')" >/dev/null 2>&1 &
    perf_pid=$!
  fi
  load "$1" "$2" -H "Authorization: Bearer $4" "$3/api/mindmaps"
  if [ -n "$perf_pid" ]; then { kill -INT "$perf_pid"; wait "$perf_pid"; } || true; fi
}
run_saves() { # label, set-up, origin, savers file
  CBN_BENCH_SAVERS="$4" load "$1" "$2" -s "$work/save.lua" "$3"
}
rps() { awk '/Requests\/sec/ {print $2}' "$work/$1.wrk"; }
pct() { awk -v p="$2%" '$1 == p {print $2}' "$work/$1.wrk"; }
errors() { awk '/Non-2xx|Socket errors/ {print}' "$work/$1.wrk" | tr '\n' ' '; }
# "instances 0.98 nginx 1.10 ...": CPUs kept busy, per part.
cpus() { awk '{ printf "%s %s  ", $1, $2 }' "$work/$1.cpu" 2>/dev/null; }
row() {
  printf '  %-50s %10s req/s   p50 %-9s p99 %-9s CPUs: %s%s\n' "$2" "$(rps "$1")" "$(pct "$1" 50)" "$(pct "$1" 99)" \
    "$(cpus "$1")" "$(errors "$1")"
}

# ---- SQLite, one process on the first instance's CPUs ----
taskset -c "${instance_cpus[0]}" "$bin" --listen 127.0.0.1:0 --data "$work/sqlite" 2>"$work/sqlite.log" &
sqlite_pid=$!
for _ in $(seq 200); do
  grep -q "listening on" "$work/sqlite.log" 2>/dev/null && break
  sleep 0.05
done
sqlite_origin="$(grep -o 'http://[0-9.:]*' "$work/sqlite.log" | head -1)"
[ -n "$sqlite_origin" ] || { echo "cluster bench: the service did not start"; exit 1; }
sqlite_token="$(prepare "$sqlite_origin")"
prepare_savers "$sqlite_origin" "$work/sqlite.savers"

# ---- PostgreSQL behind nginx: one instance and two ----
cluster() { # name, instances, cpus
  CBN_CLUSTER_SKIP_DEPS=1 CBN_PG_FAST=1 CBN_CLUSTER_INSTANCES="$2" CBN_CLUSTER_CPUS="$3" \
    CBN_CLUSTER_DATABASE_CPUS="$database_cpus" CBN_CLUSTER_PROXY_CPUS="$proxy_cpus" \
    "$root/deploy/cluster" up "$work/$1" >"$work/$1.up" 2>&1 || { cat "$work/$1.up"; exit 1; }
  cat "$work/$1/url"
}
one_origin="$(cluster one 1 "${instance_cpus[0]}")"
one_token="$(prepare "$one_origin")"
prepare_savers "$one_origin" "$work/one.savers"
two_origin="$(cluster two 2 "${instance_cpus[*]}")"
two_token="$(prepare "$two_origin")"
prepare_savers "$two_origin" "$work/two.savers"

load_before="$(cut -d' ' -f1-3 /proc/loadavg)"
for r in $(seq "$rounds"); do
  run_wrk "sqlite$r" sqlite "$sqlite_origin" "$sqlite_token"
  run_wrk "one$r" one "$one_origin" "$one_token"
  run_wrk "two$r" two "$two_origin" "$two_token"
  for c in sqlite one two; do
    origin_var="${c}_origin"
    run_saves "${c}_save$r" "$c" "${!origin_var}" "$work/$c.savers"
  done
done

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
ratio() { awk -v a="$(rps "$1")" -v b="$(rps "$2")" 'BEGIN { printf "%.3f", (a > 0) ? b / a : 0 }'; }
# The rounds of one kind of request (labels with "" or "_save"), then the
# medians of the ratios against their goals.
report() { # suffix, title, whether the PostgreSQL / SQLite goal applies
  local r ratios="" pg_ratios=""
  echo "$2"
  for r in $(seq "$rounds"); do
    row "sqlite$1$r" "round $r: SQLite, one process (reference)"
    row "one$1$r" "round $r: PostgreSQL, one instance behind nginx"
    row "two$1$r" "round $r: PostgreSQL, two instances behind nginx"
    ratios="$ratios $(ratio "one$1$r" "two$1$r")"
    pg_ratios="$pg_ratios $(ratio "sqlite$1$r" "one$1$r")"
  done
  awk -v r="$(echo "$ratios" | tr ' ' '\n' | sed '/^$/d' | median)" 'BEGIN {
    printf "  two instances / one, median of rounds: %.2f (goal: at least 1.60) %s\n", r, (r >= 1.6 ? "met" : "NOT MET") }'
  awk -v r="$(echo "$pg_ratios" | tr ' ' '\n' | sed '/^$/d' | median)" -v goal="$3" 'BEGIN {
    if (goal) printf "  one PostgreSQL instance / SQLite, median of rounds: %.2f (goal: at least 0.50) %s\n", r, (r >= 0.5 ? "met" : "NOT MET")
    else printf "  one PostgreSQL instance / SQLite, median of rounds: %.2f\n", r }'
}
echo "wrk -t2 -c$connections, ${duration}s per run, $rounds interleaved rounds;" \
  "load average $load_before before, $(cut -d' ' -f1-3 /proc/loadavg) after"
echo "CPUs: instances ${instance_cpus[*]} (one each; SQLite ${instance_cpus[0]}), nginx $proxy_cpus (a worker each)," \
  "PostgreSQL $database_cpus (commits not synced), wrk $load_cpus"
report "" "vault list: 100 vaults" 1
report "_save" "saves: 16 KiB versions, 32 users with a vault each" 0
