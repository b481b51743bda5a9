#!/usr/bin/env bash
# Command table: reading a vault's content (a JSON array of numbers) into
# bytes, the fast reader against the JSON parser's document it replaced,
# both measured in this run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[ -d "$build" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target cbn_command_payload_bench -j 3 >/dev/null
"$build/src/lib/cbn_command_payload_bench"
