#!/usr/bin/env bash
# Builds the fuzz targets with clang, address and undefined-behaviour
# sanitizers in build-fuzz/, and runs each for a bounded time (seconds per
# target, 20 by default). The targets are the ones tests/fuzz/CMakeLists.txt
# lists. A crash or sanitizer report fails the script and leaves the input
# that caused it in build-fuzz/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-20}"
build="$here/build-fuzz"

cc="$(command -v clang-14 || command -v clang)"
cxx="$(command -v clang++-14 || command -v clang++)"
# The whole build carries the sanitizers and the fuzzer's coverage, so the
# code under test is instrumented, not only the target's own file.
sanitize="-fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=undefined"
flags="$sanitize -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"

cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVOLA_FUZZ=ON \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitize" -DCMAKE_SHARED_LINKER_FLAGS="$sanitize" >/dev/null
ninja -C "$build" fuzz_targets

artifacts="$build/artifacts"
runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
mkdir -p "$artifacts"
chmod 700 "$runtime"

export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$runtime"
# Qt and fontconfig keep caches for the whole run; leak reports at exit would
# be theirs, not the code's under test.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

fuzz() {
  local name="$1"
  local work="$build/fuzz-run/$name"
  local seeds="$work/seeds"
  local corpus="$work/corpus"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus"
  # One seed a line; \r, \n, \t and \\ stand for themselves.
  local n=0 line
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%b' "$line" >"$seeds/seed$n"
  done <"$here/tests/fuzz/${name}_seeds.txt"
  local dict=()
  if [ -f "$here/tests/fuzz/$name.dict" ]; then dict=(-dict="$here/tests/fuzz/$name.dict"); fi
  echo "== fuzzing $name for ${seconds}s"
  "$build/tests/fuzz/${name}_fuzz" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 "${dict[@]}" \
    -artifact_prefix="$artifacts/$name-" "$corpus" "$seeds"
}

while IFS= read -r name; do
  if [ -n "$name" ]; then fuzz "$name"; fi
done <"$build/fuzz_targets.txt"
