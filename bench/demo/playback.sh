#!/usr/bin/env bash
# What playing costs: frames presented per second, CPU seconds (all of the
# process's threads, from /proc) per second of playing and milliseconds of
# CPU per frame, for each way of playing, for one or more builds measured in
# the same run under one Xvfb with llvmpipe and a window manager (openbox,
# so that the window can be minimised); beside them the same figures for an
# empty frame: the bare window (clear and swap) paced at the demo's 50
# frames a second. Frames are counted by the swap shim between two marks.
# Mesa keeps its shader cache in a folder of this run's own
# (MESA_SHADER_CACHE_DIR), not in ~/.cache.
#
#   bench/demo/playback.sh [SECONDS] BUILD_DIR...
#
# Each build needs quorvindalex; the last one's bench/demo/swap_shim.so
# counts every build's frames and its bench/demo/bare_window draws the empty
# frame. A build whose program does not know an option gets "-" in that row.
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
bare_window=${builds[-1]}/bench/demo/bare_window
work=$(mktemp -d)
export MESA_SHADER_CACHE_DIR=$work/shader-cache
openbox > "$work/openbox.log" 2>&1 &
wm=$!
trap 'kill $wm 2>/dev/null || true; rm -rf "$work"' EXIT
sleep 1

cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }
now_ns() { date +%s%N; }

# count PID LOG: marks the swap count, waits SECONDS, marks again; prints
# "c0 c1 t0 t1", the CPU ticks and times at the marks.
count() {
  local pid=$1 c0 c1 t0 t1
  kill -USR1 "$pid"
  c0=$(cpu_ticks "$pid")
  t0=$(now_ns)
  sleep "$seconds"
  kill -USR1 "$pid"
  c1=$(cpu_ticks "$pid")
  t1=$(now_ns)
  echo "$c0 $c1 $t0 $t1"
}

# figures LOG c0 c1 t0 t1: "fps cpu ms", frames and CPU seconds per second
# between the marks and milliseconds of CPU per frame ("-" without frames).
figures() {
  awk -v c0="$2" -v c1="$3" -v t0="$4" -v t1="$5" -v hz="$(getconf CLK_TCK)" '
    $1 == "mark" { s[$2] = $3; n[$2] = $4 }
    END {
      fps = (s[1] - s[0]) / ((n[1] - n[0]) / 1e9)
      cpu = (c1 - c0) / hz / ((t1 - t0) / 1e9)
      if (fps > 0) printf "%.1f %.3f %.2f\n", fps, cpu, 1000 * cpu / fps
      else printf "%.1f %.3f -\n", fps, cpu
    }' "$1"
}

# measure BUILD NAME MINIMISE OPTIONS...: one row, "fps cpu ms" (or "- - -").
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
    echo "- - -"
    return
  fi
  sleep 3
  if [ "$minimise" = yes ]; then
    xdotool windowminimize --sync "$window"
    sleep 1
  fi
  local marks
  marks=$(count "$pid")
  if [ "$minimise" = yes ]; then xdotool windowactivate --sync "$window" 2>/dev/null || true; sleep 0.5; fi
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool keydown Escape
  sleep 0.5
  xdotool keyup Escape
  wait "$pid" || true
  # shellcheck disable=SC2086
  figures "$log" $marks
}

# The empty frame: the bare window at 50 frames a second, counted like the
# demo, 3 seconds after it started.
measure_empty() {
  local log=$work/empty.log pid marks
  QV_SWAP_LOG="$log" LD_PRELOAD="$shim" "$bare_window" "$((seconds + 4))" 50 &
  pid=$!
  sleep 3
  marks=$(count "$pid")
  wait "$pid" || true
  # shellcheck disable=SC2086
  figures "$log" $marks
}

printf '%-22s' "way of playing"
for b in "${builds[@]}"; do printf ' | %-38s' "$(basename "$(dirname "$b")")/$(basename "$b")"; done
printf '\n%-22s' ""
for _ in "${builds[@]}"; do printf ' | %10s %9s %17s' "frames/s" "CPU s/s" "CPU ms a frame"; done
echo
row() {
  local label=$1 minimise=$2
  shift 2
  printf '%-22s' "$label"
  local i=0 fps cpu ms
  for b in "${builds[@]}"; do
    read -r fps cpu ms < <(measure "$b" "run$i-$RANDOM" "$minimise" "$@")
    [ "$minimise" = yes ] && [ "$fps" != "-" ] && fps="($fps)"
    printf ' | %10s %9s %17s' "$fps" "$cpu" "$ms"
    i=$((i + 1))
  done
  echo
}
row "default" no
row "minimised" yes
row "--smooth" no --smooth
row "--no-vsync" no --no-vsync
row "--smooth --no-vsync" no --smooth --no-vsync
read -r fps cpu ms < <(measure_empty)
printf '%-22s | %10s %9s %17s\n' "empty frame, 50/s" "$fps" "$cpu" "$ms"
