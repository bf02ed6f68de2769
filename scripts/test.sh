#!/usr/bin/env bash
# Builds everything and runs every test: the normal build (all tests, benchmarks
# built), the non-GUI libraries under AddressSanitizer and UndefinedBehaviorSanitizer,
# the plug-in host path of the GUI under AddressSanitizer and LeakSanitizer, and a
# short run of every libFuzzer target.
set -uo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/scripts/deps.sh" || exit 1
jobs=$(nproc)
export QT_QPA_PLATFORM=offscreen
# Tests keep their window registrations and settings to themselves.
export ORVANT_RUNTIME_DIR=$(mktemp -d)
export XDG_CONFIG_HOME=$(mktemp -d)
passed=0; failed=0; status=0

run_ctest() {  # build dir, further ctest arguments
  local log; log=$(mktemp)
  local dir=$1; shift
  ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 "$@" 2>&1 | tee "$log"
  local rc=${PIPESTATUS[0]}
  local line; line=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$log" | tail -1)
  if [ -n "$line" ]; then
    local f t
    f=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\1/')
    t=$(echo "$line" | sed -E 's/.* ([0-9]+) tests failed out of ([0-9]+).*/\2/')
    passed=$((passed + t - f)); failed=$((failed + f))
  fi
  [ "$rc" -eq 0 ] || status=1
  rm -f "$log"
}

echo "== build"
cmake -S "$top" -B "$top/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_BENCH=ON >/dev/null || exit 1
ninja -C "$top/build" -j "$jobs" || exit 1
echo "== tests"
run_ctest "$top/build"

echo "== the program on a virtual X display, driven from outside"
if timeout 900 "$top/scripts/gui_operator.sh" "$top/build/bin"; then
  passed=$((passed + 1))
else
  failed=$((failed + 1)); status=1
fi

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (non-GUI libraries)"
cmake -S "$top" -B "$top/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANT_SANITIZE=ON -DORVANT_GUI=OFF >/dev/null || exit 1
ninja -C "$top/build-asan" -j "$jobs" || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_ctest "$top/build-asan"

echo "== plug-in load, probe, initialisation, release and unload under AddressSanitizer and LeakSanitizer"
# AddressSanitizer with its leak checker alone: undefined behaviour is the non-GUI
# step's.
asan="-fsanitize=address -fno-omit-frame-pointer"
cmake -S "$top" -B "$top/build-gui-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DORVANT_GUI=ON \
  -DCMAKE_CXX_FLAGS="$asan" -DCMAKE_C_FLAGS="$asan" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=address \
  -DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address -DCMAKE_MODULE_LINKER_FLAGS=-fsanitize=address >/dev/null || exit 1
ninja -C "$top/build-gui-asan" -j "$jobs" panel_host plugin_gui_entry || exit 1
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions="$top/scripts/lsan_gui.supp":print_suppressions=0 \
  run_ctest "$top/build-gui-asan" -R '^(Host|HostCallback|LoadedPlugin|Commands)\.'

echo "== acquisition threads under ThreadSanitizer (the panel's and the signals window's)"
cmake -S "$top" -B "$top/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DORVANT_TSAN=ON >/dev/null || exit 1
ninja -C "$top/build-tsan" -j "$jobs" panel_acquisition plugin_dsp_thread || exit 1
TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 run_ctest "$top/build-tsan" -R '^(Acquisition|Thread|BlockHandOver)\.'

echo "== fuzz targets (short runs)"
CC=clang CXX=clang++ cmake -S "$top" -B "$top/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DORVANT_FUZZ=ON -DORVANT_GUI=OFF -DORVANT_TESTS=OFF >/dev/null || exit 1
ninja -C "$top/build-fuzz" -j "$jobs" || exit 1
fuzz_secs=${ORVANT_FUZZ_SECONDS:-20}
for f in "$top"/build-fuzz/fuzz/fuzz_*; do
  [ -x "$f" ] || continue
  name=$(basename "$f")
  corpus=$(mktemp -d)
  seeds=$(find "$top/fuzz" -type d -name "corpus_${name#fuzz_}" | head -1)
  [ -n "$seeds" ] && cp -r "$seeds"/. "$corpus"/
  if "$f" -max_total_time="$fuzz_secs" -rss_limit_mb=2048 -print_final_stats=0 "$corpus" >"$corpus.log" 2>&1; then
    passed=$((passed + 1)); echo "fuzz $name: ok"
  else
    failed=$((failed + 1)); status=1; echo "fuzz $name: FAILED"; tail -40 "$corpus.log"
  fi
  rm -rf "$corpus" "$corpus.log"
done

echo "tests: $passed passed, $failed failed"
exit $status
