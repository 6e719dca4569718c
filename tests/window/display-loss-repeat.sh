#!/usr/bin/env bash
# Takes the display away under a playing game 20 times in a row (or as many times as the first
# argument says). Each round is one run of the window test
# ProgramWindowTest.TheDisplayGoingAwayEndsTheGameWithItsSystemDataWritten: it starts the built
# program on the demo data under an Xvfb of its own, waits for the title and its music, ends
# Xvfb, and starts the program once more on a new Xvfb. Each round prints how the game ended
# (status and seconds), whether it wrote its system data and a crash report, and whether the next
# start came to the title; a count of the rounds passed follows, and the status is 0 only when
# all passed.
#
# Needs: a build with the window test and the demo game (build/, or $VX_BUILD_DIR; made by
# scripts/build.sh), and Xvfb and xwd (packages xvfb and x11-apps). Not run by CI: the window
# test itself runs there once.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${VX_BUILD_DIR:-$root/build}
rounds=${1:-20}
test_program=$build/tests/test_window
[[ -x $test_program ]] || { echo "no $test_program: build first (scripts/build.sh)" >&2; exit 2; }

passed=0
for ((round = 1; round <= rounds; round++)); do
  output=$(cd "$build/tests" && "$test_program" \
    --gtest_filter=ProgramWindowTest.TheDisplayGoingAwayEndsTheGameWithItsSystemDataWritten 2>&1) \
    && ok=1 || ok=0
  line=$(grep -m1 '^display gone:' <<<"$output" || echo "display gone: no result (stopped early)")
  printf '%2d  %s  %s\n' "$round" "$( ((ok)) && echo PASS || echo FAIL)" "${line#display gone: }"
  if ((ok)); then
    passed=$((passed + 1))
  else
    grep -E 'Failure|Expected|Actual|^the |still ran' <<<"$output" | sed 's/^/      /' || true
  fi
done
echo "$passed of $rounds rounds passed"
((passed == rounds))
