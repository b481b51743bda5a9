#!/bin/sh
# Rebuilds fill.wasm from fill.c with Debian's clang and lld, over a memory
# shared between workers. The module is kept in the tree so the web build
# needs no C compiler; a unit test checks that it is what this script makes
# from the source.
set -eu
here=$(dirname "$0")
out=${1:-"$here"}
clang --target=wasm32 -O3 -msimd128 -matomics -mbulk-memory -nostdlib -fno-builtin \
  -Wl,--no-entry -Wl,--export=fill_segment -Wl,--strip-all -Wl,-z,stack-size=0 \
  -Wl,--import-memory -Wl,--shared-memory -Wl,--max-memory=4294967296 \
  -o "$out/fill.wasm" "$here/fill.c"
