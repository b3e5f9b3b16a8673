#!/usr/bin/env bash
# Fuzzes the feed reader with mutated feeds, under AddressSanitizer and
# UndefinedBehaviorSanitizer, for a set time:
#
#   tools/fuzz/run.sh SECONDS [--driver] [SEEDS...]
#
# It builds the fuzz target (tools/fuzz/fuzz_feed.cpp: read the input as a fetched feed, then
# every item's headline and page) in build-fuzz/ with the sanitizers. With clang and libFuzzer
# (Debian: clang-14, libclang-rt-14-dev) it runs libFuzzer; without them, or with --driver, the
# target's own mutation loop built with g++. Seeds are the feeds of the shared corpus
# (../shared/corpus/feeds beside the checkout) and tests/data, or the folders given.
# What it finds goes to build-fuzz/fuzz-run/crashes/; read one again with
#   build-fuzz/tools/fuzz/fuzz_feed build-fuzz/fuzz-run/crashes/FILE      (libFuzzer)
#   build-fuzz/tools/fuzz/fuzz_feed --one build-fuzz/fuzz-run/crashes/current   (driver)
# Exit status: 0 when the time ran out with no report, 1 when a sanitizer or a crash stopped it.
set -euo pipefail

seconds=${1:?"usage: tools/fuzz/run.sh SECONDS [--driver] [SEEDS...]"}
shift
engine=libfuzzer
if [ "${1:-}" = "--driver" ]; then
  engine=driver
  shift
fi
top=$(cd "$(dirname "$0")/../.." && pwd)
seeds=("$@")
if [ ${#seeds[@]} -eq 0 ]; then
  seeds=("$top/tests/data/feeds" "$top/tests/data/pages")
  [ -d "$top/../shared/corpus/feeds" ] && seeds+=("$top/../shared/corpus/feeds")
fi

if [ "$engine" = libfuzzer ]; then
  probe=$(mktemp -d)
  echo 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }' \
    >"$probe/probe.cpp"
  if ! clang++ -fsanitize=fuzzer,address,undefined "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
    echo "run.sh: no clang with libFuzzer here; using the mutation loop built with g++" >&2
    engine=driver
  fi
  rm -rf "$probe"
fi

build=$top/build-fuzz/$engine
sanitizers="-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
if [ "$engine" = libfuzzer ]; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
  flags="$sanitizers -fsanitize=fuzzer-no-link"
else
  compilers=(-DCMAKE_C_COMPILER=gcc -DCMAKE_CXX_COMPILER=g++)
  flags="$sanitizers"
fi
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$top" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
  -DTARNEL_FUZZ=ON -DTARNEL_FUZZ_ENGINE="$engine" "${compilers[@]}" "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="$sanitizers" >/dev/null
cmake --build "$build" --target fuzz_feed -j2 >/dev/null

run=$top/build-fuzz/fuzz-run
mkdir -p "$run/seeds" "$run/corpus" "$run/crashes"
# The feeds, not the expectations some corpora keep beside them.
for dir in "${seeds[@]}"; do
  find "$dir" -type f ! -name '*.json' ! -name '*.tsv' ! -name '*.md' -size -1024k -print0 |
    while IFS= read -r -d '' file; do
      cp "$file" "$run/seeds/$(sha1sum "$file" | cut -c1-16)"
    done
done

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
echo "fuzzing the feed reader ($engine) for $seconds s with $(ls "$run/seeds" | wc -l) seeds;" \
  "the whole log goes to $run/fuzz.log"
status=0
if [ "$engine" = libfuzzer ]; then
  "$build/tools/fuzz/fuzz_feed" "$run/corpus" "$run/seeds" -max_total_time="$seconds" \
    -max_len=262144 -timeout=20 -rss_limit_mb=4096 -artifact_prefix="$run/crashes/" \
    -print_final_stats=1 >"$run/fuzz.log" 2>&1 || status=1
else
  "$build/tools/fuzz/fuzz_feed" "$seconds" "$run/seeds" "$run/crashes" >"$run/fuzz.log" 2>&1 ||
    status=1
fi
if [ $status -ne 0 ]; then
  grep -a -A40 -E "ERROR|runtime error|SUMMARY|deadly signal|timeout|out-of-memory" \
    "$run/fuzz.log" | head -n 80 >&2 || true
  echo "run.sh: stopped by a report; the input is in $run/crashes/" >&2
else
  grep -a -E "^Done|^stat::|inputs read" "$run/fuzz.log" || true
fi
exit $status
