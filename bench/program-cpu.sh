#!/usr/bin/env bash
# What the program costs a player's machine: starts the built program on the demo data under
# Xvfb (1920x1080), measures the time from exec to the first non-black frame, then the share of
# one core the program uses while it waits at the title and while message pages type after
# clicks. Each run starts afresh (own home folder, so no saved settings); the last line gives
# the medians of the runs.
#
#   bench/program-cpu.sh [game folder]     default: build/game (cmake --build build --target demo_game)
#
# The first frame is watched by build/bench/first_frame_probe (built with the benchmarks where
# X11 is; VX_PROBE names another), which looks at the screen every few milliseconds.
#
# Settings from the environment: VX_RUNS (3), VX_IDLE_SECONDS (10), VX_PAGE_SECONDS (2),
# VX_PAGES (3), VX_DISPLAY (a free display), SDL_RENDER_DRIVER (software; set it empty for
# SDL's default renderer), VX_PROGRAM_CPUS (the cores the program runs on, e.g. 6,7; keep the
# script and Xvfb off them with taskset). The machine should be otherwise quiet; compare runs
# made together.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
game=$(cd "${1:-$root/build/game}" && pwd)
runs=${VX_RUNS:-3}
idle_seconds=${VX_IDLE_SECONDS:-10}
page_seconds=${VX_PAGE_SECONDS:-2}
pages=${VX_PAGES:-3}
render=${SDL_RENDER_DRIVER-software}
pin=()
if [[ -n "${VX_PROGRAM_CPUS:-}" ]]; then
  command -v taskset >/dev/null || { echo "taskset is needed for VX_PROGRAM_CPUS (util-linux)" >&2; exit 1; }
  pin=(taskset -c "$VX_PROGRAM_CPUS")
fi

for tool in Xvfb xwd xdotool od; do
  command -v "$tool" >/dev/null || { echo "$tool is needed (packages xvfb, x11-apps, xdotool)" >&2; exit 1; }
done
[[ -x "$game/varentioEx" ]] || { echo "no program in $game (build the demo_game target)" >&2; exit 1; }
probe=${VX_PROBE:-$root/build/bench/first_frame_probe}
[[ -x "$probe" ]] || { echo "no $probe (build the first_frame_probe target)" >&2; exit 1; }

screen_w=1920 screen_h=1080 game_w=1280 game_h=720
# The window opens centred on the screen.
left=$(( (screen_w - game_w) / 2 )) top=$(( (screen_h - game_h) / 2 ))
ticks_per_second=$(getconf CLK_TCK)

work=$(mktemp -d)
xvfb_pid='' game_pid=''
cleanup() {
  if [[ -n "$game_pid" ]]; then
    kill -9 "$game_pid" 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
  fi
  if [[ -n "$xvfb_pid" ]]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# A black root window (-br), so anything that is not black was drawn by the program.
if [[ -n "${VX_DISPLAY:-}" ]]; then
  display=$VX_DISPLAY
  Xvfb "$display" -screen 0 ${screen_w}x${screen_h}x24 -br -nolisten tcp 2>/dev/null &
  xvfb_pid=$!
  sleep 1
else
  Xvfb -displayfd 3 -screen 0 ${screen_w}x${screen_h}x24 -br -nolisten tcp 2>/dev/null 3>"$work/display" &
  xvfb_pid=$!
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.05; done
  display=:$(head -n1 "$work/display")
fi
export DISPLAY=$display

now_ns() { date +%s%N; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$game_pid/stat"; }
share() { awk -v t="$1" -v ns="$2" -v hz="$ticks_per_second" 'BEGIN { printf "%.1f", 100 * t / hz / (ns / 1e9) }'; }

# The screen as xwd dumps it: a header, a colour table of 12-byte entries, then 32-bit pixels.
# xwd fails when a window goes away while it reads the screen; that shot is taken again.
shot() { xwd -root -silent >"$work/shot.xwd" 2>/dev/null; }
header_field() { od -An -t u4 --endian=big -j $(( $1 * 4 )) -N 4 "$work/shot.xwd" | tr -d ' '; }
pixels_at() {
  local header colours
  header=$(header_field 0) colours=$(header_field 19)
  echo $(( header + colours * 12 ))
}
# The colour (RRGGBB) at a point of the game's picture: Xvfb's pixels are 24 or 32 bits, the
# low byte (blue) first.
colour_at() {
  local line bytes offset
  line=$(header_field 12) bytes=$(( $(header_field 11) / 8 ))
  offset=$(( $(pixels_at) + (top + $2) * line + (left + $1) * bytes ))
  od -An -t x1 -j "$offset" -N 3 "$work/shot.xwd" | awk '{ print $3 $2 $1 }'
}
near() {
  local a=$((16#$1)) b=$((16#$2)) shift d
  for shift in 0 8 16; do
    d=$(( (a >> shift & 255) - (b >> shift & 255) ))
    (( d > 24 || d < -24 )) && return 1
  done
  return 0
}
click() {
  xdotool mousemove $(( left + $1 )) $(( top + $2 )) click 1
  # The pointer leaves the window, so no hover changes what is drawn.
  xdotool mousemove 0 0
}

declare -a first_ms title_share page_share
for run in $(seq "$runs"); do
  home="$work/home$run"
  mkdir -p "$home"
  xdotool mousemove 0 0
  start=$(now_ns)
  (cd "$game" && exec "${pin[@]}" env HOME="$home" XDG_RUNTIME_DIR="$home" SDL_AUDIODRIVER=dummy \
     SDL_VIDEODRIVER=x11 SDL_RENDER_DRIVER="$render" ./varentioEx >"$work/game.log" 2>&1) &
  game_pid=$!

  # Exec to the first frame: when the probe first saw something in the window's place.
  first=$("$probe" "$start" "$left" "$top" "$game_w" "$game_h" 30000) || exit 1
  start_cpu=$(( $(cpu_ticks) * 1000 / ticks_per_second ))

  # The title: its pale pink corner and the pink ring (the logo is white there).
  until shot && near "$(colour_at 20 10)" fce4ec && near "$(colour_at 1170 180)" f8bbd0; do
    (( $(now_ns) - start > 60000000000 )) && { echo "no title within 60 s" >&2; exit 1; }
    sleep 0.1
  done
  sleep 1
  t0=$(now_ns) c0=$(cpu_ticks)
  sleep "$idle_seconds"
  t1=$(now_ns) c1=$(cpu_ticks)
  idle=$(share $(( c1 - c0 )) $(( t1 - t0 )))

  # New game from the title's first button; the first page has typed after a few seconds. Each
  # further click shows the next page, which types and then waits.
  click 176 635
  sleep 5
  t0=$(now_ns) c0=$(cpu_ticks)
  for _ in $(seq "$pages"); do
    click 640 300
    sleep "$page_seconds"
  done
  t1=$(now_ns) c1=$(cpu_ticks)
  typing=$(share $(( c1 - c0 )) $(( t1 - t0 )))

  kill -9 "$game_pid" 2>/dev/null
  wait "$game_pid" 2>/dev/null || true
  game_pid=
  echo "run $run: first frame ${first} ms (CPU ${start_cpu} ms), title ${idle}% of a core," \
       "message pages ${typing}% of a core"
  first_ms+=("$first") title_share+=("$idle") page_share+=("$typing")
done

median() { printf '%s\n' "$@" | sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
echo "median of $runs (renderer ${render:-default}): first frame $(median "${first_ms[@]}") ms," \
     "title $(median "${title_share[@]}")% of a core, message pages $(median "${page_share[@]}")% of a core"
