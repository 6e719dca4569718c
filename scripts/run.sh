#!/usr/bin/env bash
# Builds the program and the demo game's data (build/game/) and starts the game on it.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
"$root/scripts/build.sh"
cmake --build "$build" --target demo_game
exec "$build/game/varentioEx"
