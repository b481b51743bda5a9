#!/usr/bin/env bash
# Byte lists: a vault's content as a JSON array of numbers, read and written
# by the host and by the page channel's module, each beside the JSON
# parser's document it replaced, both measured in this run.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${BUILD_DIR:-$root/build}"
[ -d "$build" ] || cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target cbn_command_payload_bench -j 3 >/dev/null
"$build/src/lib/cbn_command_payload_bench"
