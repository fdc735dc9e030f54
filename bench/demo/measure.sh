#!/usr/bin/env bash
# Frame rate, time to the first presented frame and peak memory of the demo,
# each against a bare SDL window with a GL context that only clears and
# swaps, measured in the same run under one Xvfb with llvmpipe.
#
#   bench/demo/measure.sh [BUILD_DIR] [SECONDS]
#
# Needs a build of the demo and of bench/demo (./test or ./demo builds them).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
shim=$build/bench/demo/swap_shim.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "${QV_MEASURE_INSIDE_X:-}" ]; then
  exec env QV_MEASURE_INSIDE_X=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build" "$seconds"
fi

now_ns() { date +%s%N; }

# run NAME COMMAND...: starts the command with the shim, records its start.
run() {
  local name=$1
  shift
  local start
  start=$(now_ns)
  echo "start_ns $start" > "$work/$name.start"
  QV_SWAP_LOG="$work/$name.log" LD_PRELOAD="$shim" SDL_AUDIODRIVER=dummy "$@" &
  echo $! > "$work/$name.pid"
}

# The bare window ends by itself after the given time.
run bare "$build/bench/demo/bare_window" "$seconds"
wait "$(cat "$work/bare.pid")"

# The demo runs from its build folder (it reads tamrik.qvo there) until
# Escape, held long enough for an idle pass of its loop to see it.
cd "$build"
run demo ./quorvindalex > /dev/null
cd - > /dev/null
sleep "$seconds"
xdotool search --name 'Quorvindalex' windowfocus --sync 2>/dev/null || true
xdotool keydown Escape
sleep 0.5
xdotool keyup Escape
wait "$(cat "$work/demo.pid")" || true

value() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1"; }
report() {
  local name=$1 start first last swaps peak
  start=$(value "$name.start" start_ns)
  first=$(value "$name.log" first_swap_ns)
  last=$(value "$name.log" last_swap_ns)
  swaps=$(value "$name.log" swaps)
  peak=$(value "$name.log" peak_kb)
  awk -v n="$name" -v s="$start" -v f="$first" -v l="$last" -v c="$swaps" -v p="$peak" 'BEGIN {
    fps = (c > 1) ? (c - 1) / ((l - f) / 1e9) : 0
    printf "%-5s %8.1f fps (%5.2f x the 50 Hz clock)  first frame after %7.1f ms  peak %7.1f MiB\n",
           n, fps, fps / 50, (f - s) / 1e6, p / 1024
    print n, fps, (f - s) / 1e6, p / 1024 > "/dev/stderr"
  }'
}
report bare 2> "$work/bare.row"
report demo 2> "$work/demo.row"
read -r _ bare_fps bare_start bare_mem < "$work/bare.row"
read -r _ demo_fps demo_start demo_mem < "$work/demo.row"
awk -v bf="$bare_fps" -v df="$demo_fps" -v bs="$bare_start" -v ds="$demo_start" \
    -v bm="$bare_mem" -v dm="$demo_mem" 'BEGIN {
  printf "demo/bare: frame rate %.2f, set-up adds %.1f ms to a bare start-up of %.1f ms (%.2f x), peak memory %.2f x\n",
         df / bf, ds - bs, bs, (ds - bs) / bs, dm / bm
}'
