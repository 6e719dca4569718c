#!/usr/bin/env bash
# Builds the program and starts it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
# The program and its data folder live in build/game; it finds its data in its own folder.
cd "$build/game"
exec ./varentioEx
