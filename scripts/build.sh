#!/usr/bin/env bash
# Configures and builds into build/ (or $VX_BUILD_DIR). Arguments go to cmake's configure step;
# names after "--" are the targets to build (all of them when none is given).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/install-deps.sh"
build=${VX_BUILD_DIR:-$root/build}
configure=()
targets=()
while (($#)); do
  if [[ $1 == -- ]]; then
    shift
    targets=("$@")
    break
  fi
  configure+=("$1")
  shift
done
launcher=()
if command -v ccache >/dev/null 2>&1; then launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache); fi
cmake -S "$root" -B "$build" -DVX_WERROR=ON "${launcher[@]}" "${configure[@]}" >/dev/null
build_args=()
if ((${#targets[@]})); then build_args=(--target "${targets[@]}"); fi
cmake --build "$build" -j "$(nproc)" "${build_args[@]}"
