#!/usr/bin/env bash
# What playing costs: frames presented per second and CPU seconds (all of the
# process's threads, from /proc) per second of playing, for each way of
# playing, for one or more builds measured in the same run under one Xvfb
# with llvmpipe and a window manager (openbox, so that the window can be
# minimised). Frames are counted by the swap shim between two marks.
#
#   bench/demo/playback.sh [SECONDS] BUILD_DIR...
#
# Each build needs quorvindalex; the last one's bench/demo/swap_shim.so
# counts every build's frames. A build whose program does not know an option
# gets "-" in that row.
set -euo pipefail
seconds=${1:-20}
shift
[ $# -gt 0 ] || set -- build
builds=()
for b in "$@"; do builds+=("$(cd "$b" && pwd)"); done

if [ -z "${QV_PLAYBACK_INSIDE_X:-}" ]; then
  exec env QV_PLAYBACK_INSIDE_X=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$seconds" "${builds[@]}"
fi

shim=${builds[-1]}/bench/demo/swap_shim.so
work=$(mktemp -d)
openbox > "$work/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

# measure BUILD NAME MINIMISE OPTIONS...: one row, "fps cpu" (or "- -").
measure() {
  local build=$1 name=$2 minimise=$3
  shift 3
  local log=$work/$name.log pid window
  (cd "$build" && QV_SWAP_LOG="$log" LD_PRELOAD="$shim" SDL_AUDIODRIVER=dummy \
     exec ./quorvindalex "$@" > /dev/null 2>&1) &
  pid=$!
  window=""
  for _ in $(seq 100); do
    window=$(xdotool search --pid "$pid" --name Quorvindalex 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] || ! kill -0 "$pid" 2>/dev/null || { sleep 0.1; continue; }
    break
  done
  if [ -z "$window" ]; then
    wait "$pid" 2>/dev/null || true
    echo "- -"
    return
  fi
  sleep 3
  if [ "$minimise" = yes ]; then
    xdotool windowminimize --sync "$window"
    sleep 1
  fi
  local c0 c1 t0 t1
  kill -USR1 "$pid"
  c0=$(cpu_ticks "$pid")
  t0=$(now_ns)
  sleep "$seconds"
  kill -USR1 "$pid"
  c1=$(cpu_ticks "$pid")
  t1=$(now_ns)
  if [ "$minimise" = yes ]; then xdotool windowactivate --sync "$window" 2>/dev/null || true; sleep 0.5; fi
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool keydown Escape
  sleep 0.5
  xdotool keyup Escape
  wait "$pid" || true
  awk -v c0="$c0" -v c1="$c1" -v t0="$t0" -v t1="$t1" -v hz="$(getconf CLK_TCK)" '
    $1 == "mark" { s[$2] = $3; n[$2] = $4 }
    END { printf "%.1f %.3f\n", (s[1] - s[0]) / ((n[1] - n[0]) / 1e9), (c1 - c0) / hz / ((t1 - t0) / 1e9) }' "$log"
}

printf '%-22s' "way of playing"
for b in "${builds[@]}"; do printf ' | %-28s' "$(basename "$(dirname "$b")")/$(basename "$b")"; done
printf '\n%-22s' ""
for _ in "${builds[@]}"; do printf ' | %12s %15s' "frames/s" "CPU s/s"; done
echo
row() {
  local label=$1 minimise=$2
  shift 2
  printf '%-22s' "$label"
  local i=0 fps cpu
  for b in "${builds[@]}"; do
    read -r fps cpu < <(measure "$b" "run$i-$RANDOM" "$minimise" "$@")
    [ "$minimise" = yes ] && [ "$fps" != "-" ] && fps="($fps)"
    printf ' | %12s %15s' "$fps" "$cpu"
    i=$((i + 1))
  done
  echo
}
row "default" no
row "minimised" yes
row "--smooth" no --smooth
row "--no-vsync" no --no-vsync
row "--smooth --no-vsync" no --smooth --no-vsync
