#!/usr/bin/env bash
# Starts a throw-away Ceph gateway (deploy/objectstore), runs the S3 store's
# tests against it, with the metadata in SQLite and then in a throw-away
# PostgreSQL (deploy/lib/postgres.sh), and stops both. When the gateway
# cannot start, the tests are reported as skipped, except in CI, where that
# is a failure; so is a PostgreSQL that cannot start.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
tests="$build/service/cbn_s3_tests"
[ -x "$tests" ] || { echo "check-objectstore: $tests is missing; build first" >&2; exit 1; }
# shellcheck source=deploy/lib/postgres.sh
source "$root/deploy/lib/postgres.sh"

dir="$(mktemp -d /tmp/cbn-objectstore-XXXXXX)"
pgdir="$(mktemp -d /tmp/cbn-objectstore-pg-XXXXXX)"
rmdir "$dir"
# shellcheck disable=SC2317 # run by the trap below
cleanup() {
  "$root/deploy/objectstore" down "$dir"
  pg_down "$pgdir" >/dev/null 2>&1 || true
  rm -rf "$pgdir"
}
trap cleanup EXIT INT TERM
# The bucket's CORS rules follow the service's allowed origins; the tests
# run the service with this one.
if ! CBN_ALLOW_ORIGIN=http://127.0.0.1:5173 "$root/deploy/objectstore" up "$dir"; then
  if [ "${CI:-}" = "true" ]; then
    echo "check-objectstore: FAILED: the Ceph gateway did not start" >&2
    exit 1
  fi
  echo "check-objectstore: SKIPPED: the Ceph gateway did not start (see above)" >&2
  exit 0
fi
# shellcheck disable=SC1091
source "$dir/objectstore.env"
status=0
echo "check-objectstore: with SQLite"
CBN_TEST_DATABASE='' "$tests" --gtest_brief=1 || status=1
# One process at a time: each run's sweep takes what its own records do not name.
if CBN_PG_FAST=1 pg_up "$pgdir" >"$pgdir.log" 2>&1; then
  echo "check-objectstore: with PostgreSQL"
  CBN_TEST_DATABASE="$(cat "$pgdir/pg/database-url")" "$tests" --gtest_brief=1 || status=1
else
  cat "$pgdir.log" >&2
  echo "check-objectstore: FAILED: PostgreSQL did not start" >&2
  status=1
fi
rm -f "$pgdir.log"
exit $status
