#!/usr/bin/env bash
# Starts a throw-away Ceph gateway (deploy/objectstore), runs the S3 store's
# tests against it and stops it. When the gateway cannot start, the tests
# are reported as skipped, except in CI, where that is a failure.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
tests="$build/service/cbn_s3_tests"
[ -x "$tests" ] || { echo "check-objectstore: $tests is missing; build first" >&2; exit 1; }

dir="$(mktemp -d /tmp/cbn-objectstore-XXXXXX)"
rmdir "$dir"
trap '"$root/deploy/objectstore" down "$dir"' EXIT INT TERM
if ! "$root/deploy/objectstore" up "$dir"; then
  if [ "${CI:-}" = "true" ]; then
    echo "check-objectstore: FAILED: the Ceph gateway did not start" >&2
    exit 1
  fi
  echo "check-objectstore: SKIPPED: the Ceph gateway did not start (see above)" >&2
  exit 0
fi
# shellcheck disable=SC1091
source "$dir/objectstore.env"
"$tests" --gtest_brief=1
