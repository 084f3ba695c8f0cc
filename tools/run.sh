#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program: a real window
# when a display is there, otherwise the headless demo script.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/tools/setup-debian.sh"
"$top/tools/build.sh" "$top/build"
cd "$top/build/bin"
if [ -n "${DISPLAY:-}" ]; then
  exec ./zendra
else
  exec ./zendra --script "$top/tools/demo/demo.zs"
fi
