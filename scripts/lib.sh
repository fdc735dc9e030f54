# Shared by ./test, ./demo and .ci/run: stages with timings, builds, test runs.

root=$(pwd)
jobs=$(nproc)
passed_total=0
failed_total=0
stage_report=()

stage() {
  local name=$1
  shift
  local start=$SECONDS
  echo "==> $name"
  "$@"
  local took=$((SECONDS - start))
  stage_report+=("$(printf '%-22s %5ds' "$name" "$took")")
  echo "==> $name: ${took}s"
}

# build_tree [--clang] [--target TARGET] DIR CMAKE-ARGS...
# Without --target, everything is built. QV_WERROR in the environment (./test
# sets it ON) is handed on: ON makes warnings errors; unset, the tree keeps
# what it was configured with.
build_tree() {
  local compilers=() targets=()
  if [ "$1" = "--clang" ]; then
    compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
    shift
  fi
  if [ "$1" = "--target" ]; then
    targets=(--target "$2")
    shift 2
  fi
  local dir=$1
  shift
  mkdir -p "$root/$dir"
  cmake -S "$root" -B "$root/$dir" -G Ninja "${compilers[@]}" ${QV_WERROR:+"-DQV_WERROR=$QV_WERROR"} \
    "$@" > "$root/$dir/configure.log" 2>&1 ||
    { cat "$root/$dir/configure.log"; return 1; }
  cmake --build "$root/$dir" -j "$jobs" "${targets[@]}"
}

# The PNG benchmark's pictures, which the decoder's output-hash test decodes
# too: made once (it takes minutes) and shared by the builds.
export QV_PICTURE_FOLDER="$root/build/png-pictures"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1"
export LSAN_OPTIONS="suppressions=$root/tests/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

# run_ctest DIR [CTEST-ARGS...]
run_ctest() {
  local dir=$1 log
  shift
  log=$(mktemp)
  local rc=0
  # -noreset: by default Xvfb resets whenever its last client leaves, and a
  # test connecting during that reset is refused.
  xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir "$root/$dir" --output-on-failure -j "$jobs" --timeout 600 "$@" 2>&1 | tee "$log" || rc=$?
  local line
  line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -n 1 || true)
  rm -f "$log"
  if [ -n "$line" ]; then
    local failed total
    failed=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/' <<< "$line")
    total=$(sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/' <<< "$line")
    passed_total=$((passed_total + total - failed))
    failed_total=$((failed_total + failed))
  fi
  return $rc
}

# Each libFuzzer target: replay its corpus and crashers, then fuzz for a fixed
# number of runs from a fixed seed so the run is the same every time, with the
# target's dictionary fuzz/NAME/NAME.dict where there is one.
fuzz_runs=${QV_FUZZ_RUNS:-20000}
run_fuzzers() {
  local dir=$1 target name inputs scratch dict
  for target in "$root/$dir"/fuzz/*/fuzz_*; do
    [ -x "$target" ] || continue
    name=${target##*/fuzz_}
    inputs=()
    for kind in corpus crashers; do
      while IFS= read -r -d '' f; do inputs+=("$f"); done < <(
        find "$root/fuzz/$kind/$name" -type f ! -name '.*' -print0 2>/dev/null | sort -z)
    done
    echo "-- fuzz_$name: replaying ${#inputs[@]} inputs"
    if [ ${#inputs[@]} -gt 0 ]; then
      "$target" -malloc_limit_mb=512 -timeout=10 "${inputs[@]}" > /dev/null 2> "$root/$dir/fuzz_$name.replay.log" ||
        { tail -n 40 "$root/$dir/fuzz_$name.replay.log"; failed_total=$((failed_total + 1)); return 1; }
    fi
    passed_total=$((passed_total + 1))
    scratch=$(mktemp -d)
    dict=()
    [ -f "$root/fuzz/$name/$name.dict" ] && dict=(-dict="$root/fuzz/$name/$name.dict")
    echo "-- fuzz_$name: $fuzz_runs runs from seed 1"
    "$target" -seed=1 -runs="$fuzz_runs" -malloc_limit_mb=512 -timeout=10 -print_final_stats=1 "${dict[@]}" \
      "$scratch" "$root/fuzz/corpus/$name" > /dev/null 2> "$root/$dir/fuzz_$name.log" ||
      { tail -n 40 "$root/$dir/fuzz_$name.log"; rm -rf "$scratch"; failed_total=$((failed_total + 1)); return 1; }
    grep -E 'stat::number_of_executed_units' "$root/$dir/fuzz_$name.log" || true
    rm -rf "$scratch"
    passed_total=$((passed_total + 1))
  done
}

# Whether the kernel runs 32-bit x86 programs (32-bit Wine needs that): its
# loader, installed with Wine's i386 packages, must start.
runs_32bit_programs() {
  local loader=/lib/ld-linux.so.2
  [ -x "$loader" ] && "$loader" --help > /dev/null 2>&1
}

summary() {
  echo
  echo "Stage times:"
  printf '  %s\n' "${stage_report[@]}"
  echo "$passed_total passed, $failed_total failed"
  [ "$failed_total" -eq 0 ]
}
