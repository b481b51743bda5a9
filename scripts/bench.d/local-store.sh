#!/usr/bin/env bash
# Local vault store: content save (1 and 20 MiB, with and without decoding the
# JSON number array the command table receives) against a plain
# write+fsync+rename of the same bytes, and listing 1,000 vaults.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[ -d "$build" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target cbn_local_store_bench -j 3 >/dev/null
"$build/src/local_store/cbn_local_store_bench" "${TMPDIR:-/tmp}/cbn-local-store-bench-$$"
