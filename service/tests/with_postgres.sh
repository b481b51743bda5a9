#!/usr/bin/env bash
# Runs the service tests against PostgreSQL: starts a throw-away cluster,
# points CBN_TEST_DATABASE at it (each test makes a schema of its own), runs
# the test binary in three shards at once, and stops the cluster.
set -euo pipefail
tests="$1"
here="$(cd "$(dirname "$0")" && pwd)"
# shellcheck source=../../deploy/lib/postgres.sh
source "$here/../../deploy/lib/postgres.sh"
dir="$(mktemp -d "${TMPDIR:-/tmp}/cbn-pg-tests-XXXXXX")"
# shellcheck disable=SC2317 # run by the EXIT trap
cleanup() {
  pg_down "$dir" || true
  rm -rf "$dir"
}
trap cleanup EXIT
CBN_PG_FAST=1 pg_up "$dir"
CBN_TEST_DATABASE="$(cat "$dir/pg/database-url")"
export CBN_TEST_DATABASE
shards=3
pids=()
for ((i = 0; i < shards; i++)); do
  GTEST_TOTAL_SHARDS=$shards GTEST_SHARD_INDEX=$i "$tests" >"$dir/shard-$i.log" 2>&1 &
  pids+=($!)
done
status=0
for ((i = 0; i < shards; i++)); do
  if ! wait "${pids[$i]}"; then
    status=1
    echo "---- shard $i failed:"
    grep -E '^\[  FAILED  \]|Failure|error' "$dir/shard-$i.log" | head -50 || true
    tail -30 "$dir/shard-$i.log"
  fi
done
grep -h '^\[  PASSED  \]\|^\[  FAILED  \]\|tests ran' "$dir"/shard-*.log || true
exit $status
