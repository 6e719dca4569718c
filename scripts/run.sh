#!/usr/bin/env bash
# Builds the program and the demo game's data folder (build/game/) and starts the game there:
# it reads its identity file from the folder it starts in and takes its own folder as the
# install folder. Only what the game needs is built; the test command builds the rest.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
"$root/scripts/build.sh" -- demo_game
cd "$build/game"
exec ./varentioEx
