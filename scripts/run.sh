#!/usr/bin/env bash
# Serves the built web app on a loopback port and prints its address.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
port="${CBN_PORT:-8787}"
cd "$root/frontend_app"
echo "Cobaltnest: open http://127.0.0.1:$port/ in a browser (Ctrl+C stops it)"
exec npx vite preview --host 127.0.0.1 --port "$port" --strictPort
