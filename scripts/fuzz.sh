#!/usr/bin/env bash
# Builds the fuzz targets with clang, address and undefined-behaviour
# sanitizers in build-fuzz/, and runs each for a bounded time (seconds, 30 by
# default). A crash or sanitizer report fails the script and leaves the
# input that caused it in build-fuzz/artifacts/.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-30}"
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
# Each target with its seeds (one input per line) and its dictionary.
targets=(
  "reply_fuzz reply_seeds.txt reply.dict"
  "login_reply_fuzz login_seeds.txt login.dict"
)
names=()
for target in "${targets[@]}"; do names+=("${target%% *}"); done
ninja -C "$build" "${names[@]}"

runtime="$(mktemp -d)"
trap 'rm -rf "$runtime"' EXIT
chmod 700 "$runtime"
export QT_QPA_PLATFORM=offscreen
export XDG_RUNTIME_DIR="$runtime"
# Qt and fontconfig keep caches for the whole run; leak reports at exit would
# be theirs, not the code's under test.
export ASAN_OPTIONS="detect_leaks=0:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
artifacts="$build/artifacts"
mkdir -p "$artifacts"

for target in "${targets[@]}"; do
  read -r name seedFile dict <<<"$target"
  work="$build/fuzz-run/$name"
  seeds="$work/seeds"
  corpus="$work/corpus"
  rm -rf "$seeds"
  mkdir -p "$seeds" "$corpus"
  n=0
  while IFS= read -r line; do
    n=$((n + 1))
    printf '%s' "$line" >"$seeds/seed$n"
  done <"$here/tests/fuzz/$seedFile"
  "$build/tests/fuzz/$name" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
    -rss_limit_mb=4096 -print_final_stats=1 -dict="$here/tests/fuzz/$dict" \
    -artifact_prefix="$artifacts/$name-" "$corpus" "$seeds"
done
