#!/usr/bin/env bash
# Web app benchmarks (layout, crypto, editor roads, map canvas, map pictures, board): frontend_app/bench/*.bench.ts
set -euo pipefail
cd "$(dirname "$0")/../../frontend_app"
npm run --silent bench
