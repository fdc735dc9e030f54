#!/usr/bin/env bash
# Frame rate, time to the first presented frame and peak memory of the demo,
# each against a bare SDL window with a GL context that only clears and
# swaps, measured in the same run under one Xvfb with llvmpipe.
#
#   bench/demo/measure.sh [BUILD_DIR] [SECONDS] [STARTS]
#
# Mesa keeps its shader cache in folders of this run's own
# (MESA_SHADER_CACHE_DIR), never in ~/.cache, whose contents would make the
# same build start 130 or 300 ms after exec depending on what ran before.
# Start-up is measured STARTS times (default 5) both ways: cold, with an
# empty cache, so that every shader is compiled, and warm, with the cache
# the cold start just filled; the bare window's starts and the demo's take
# turns, and the medians are compared. The frame rate and peak memory come
# from one run of SECONDS (default 10) of each, with a warm cache.
#
# Needs a build of the demo and of bench/demo (./test or ./demo builds them).
set -euo pipefail
build=$(cd "${1:-build}" && pwd)
seconds=${2:-10}
starts=${3:-5}
shim=$build/bench/demo/swap_shim.so
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

if [ -z "${QV_MEASURE_INSIDE_X:-}" ]; then
  exec env QV_MEASURE_INSIDE_X=1 xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" "$0" "$build" "$seconds" "$starts"
fi

now_ns() { date +%s%N; }

# run NAME CACHE COMMAND...: starts the command with the shim and the shader
# cache folder CACHE, records its start.
run() {
  local name=$1 cache=$2
  shift 2
  mkdir -p "$cache"
  echo "start_ns $(now_ns)" > "$work/$name.start"
  MESA_SHADER_CACHE_DIR="$cache" QV_SWAP_LOG="$work/$name.log" LD_PRELOAD="$shim" SDL_AUDIODRIVER=dummy \
    "$@" &
  echo $! > "$work/$name.pid"
}

# The bare window ends by itself after the given time.
bare() {
  run "$1" "$2" "$build/bench/demo/bare_window" "$3"
  wait "$(cat "$work/$1.pid")"
}

# The demo runs from its build folder (it reads tamrik.qvo there) until
# Escape, held long enough for an idle pass of its loop to see it, sent
# SECONDS after its window appeared.
demo() {
  cd "$build"
  run "$1" "$2" ./quorvindalex > /dev/null
  cd - > /dev/null
  local pid
  pid=$(cat "$work/$1.pid")
  for _ in $(seq 100); do
    xdotool search --pid "$pid" --name Quorvindalex > /dev/null 2>&1 && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  sleep "$3"
  xdotool search --name 'Quorvindalex' windowfocus --sync 2>/dev/null || true
  xdotool keydown Escape
  sleep 0.5
  xdotool keyup Escape
  wait "$pid" || true
}

value() { awk -v k="$2" '$1 == k { print $2 }' "$work/$1"; }
# Milliseconds from exec to the first presented frame.
first_frame_ms() {
  awk -v s="$(value "$1.start" start_ns)" -v f="$(value "$1.log" first_swap_ns)" \
    'BEGIN { printf "%.1f\n", (f - s) / 1e6 }'
}
# median MIN MAX of the numbers on standard input.
spread() {
  sort -n | awk '{ v[NR] = $1 } END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    printf "%.1f %.1f %.1f\n", m, v[1], v[NR]
  }'
}

# Start-up: cold then warm, bare window then demo, STARTS times.
for i in $(seq "$starts"); do
  for kind in cold warm; do
    bare "bare-$kind-$i" "$work/cache-bare-$i" 1
    demo "demo-$kind-$i" "$work/cache-demo-$i" 1
    first_frame_ms "bare-$kind-$i" >> "$work/bare-$kind.ms"
    first_frame_ms "demo-$kind-$i" >> "$work/demo-$kind.ms"
  done
done

# Frame rate and memory, with the caches the first starts filled.
bare bare "$work/cache-bare-1" "$seconds"
demo demo "$work/cache-demo-1" "$seconds"

report() {
  local name=$1 first last swaps peak
  first=$(value "$name.log" first_swap_ns)
  last=$(value "$name.log" last_swap_ns)
  swaps=$(value "$name.log" swaps)
  peak=$(value "$name.log" peak_kb)
  awk -v n="$name" -v f="$first" -v l="$last" -v c="$swaps" -v p="$peak" 'BEGIN {
    fps = (c > 1) ? (c - 1) / ((l - f) / 1e9) : 0
    printf "%-5s %8.1f fps (%5.2f x the 50 Hz clock)  peak %7.1f MiB\n", n, fps, fps / 50, p / 1024
    print fps, p / 1024 > "/dev/stderr"
  }'
}
report bare 2> "$work/bare.row"
report demo 2> "$work/demo.row"
read -r bare_fps bare_mem < "$work/bare.row"
read -r demo_fps demo_mem < "$work/demo.row"
awk -v bf="$bare_fps" -v df="$demo_fps" -v bm="$bare_mem" -v dm="$demo_mem" 'BEGIN {
  printf "demo/bare: frame rate %.2f, peak memory %.2f x\n", df / bf, dm / bm
}'

echo
echo "exec to first frame, ms: median (min-max) of $starts starts, private shader cache"
for kind in cold warm; do
  read -r bare_median bare_min bare_max < <(spread < "$work/bare-$kind.ms")
  read -r demo_median demo_min demo_max < <(spread < "$work/demo-$kind.ms")
  awk -v k="$kind" -v bm="$bare_median" -v bl="$bare_min" -v bh="$bare_max" \
      -v dm="$demo_median" -v dl="$demo_min" -v dh="$demo_max" 'BEGIN {
    printf "%-4s  bare %7.1f (%.1f-%.1f)  demo %7.1f (%.1f-%.1f)  demo/bare %.2f x\n",
           k, bm, bl, bh, dm, dl, dh, dm / bm
  }'
done
