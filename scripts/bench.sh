#!/usr/bin/env bash
# Runs every benchmark and prints its figures beside the reference it is
# measured against. Each bench script lives next to the code it measures.
set -uo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
status=0
for bench in "$root"/scripts/bench.d/*.sh; do
  [ -e "$bench" ] || continue
  echo "== $(basename "$bench" .sh)"
  bash "$bench" || status=1
done
exit $status
