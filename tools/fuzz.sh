#!/bin/sh
# Builds the clang configuration with the libFuzzer targets in build-fuzz/
# and runs every fuzz target in turn for SECONDS each (default 120), at the
# lowest priority, starting from its kept inputs in tests/fuzz/corpus/<name>.
# New inputs the fuzzer finds go to a work folder, not into the repository;
# an input that crashes a target is left in build-fuzz/crashes/<name>/ and
# belongs in the corpus folder as a regression case once the fault is mended.
#   sh tools/fuzz.sh [SECONDS]
set -e
cd "$(dirname "$0")/.."
seconds="${1:-120}"
case "$seconds" in
    ''|*[!0-9]*) echo "usage: $0 [SECONDS]" >&2; exit 2 ;;
esac
if [ ! -f build-fuzz/build.ninja ]; then
    cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
          -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVANTOR_FUZZ=ON
fi
nice -n 19 cmake --build build-fuzz -j 2 --target vantor_fuzz_all

failed=0
for name in $(cat build-fuzz/fuzz-targets.txt); do
    work="build-fuzz/work/$name"
    crashes="build-fuzz/crashes/$name"
    mkdir -p "$work" "$crashes"
    log="build-fuzz/work/$name.log"
    echo "== $name: ${seconds}s"
    if nice -n 19 "build-fuzz/${name}_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
           -artifact_prefix="$crashes/" "$work" "tests/fuzz/corpus/$name" >"$log" 2>&1; then
        grep -E '^Done [0-9]+ runs' "$log" || tail -n 3 "$log"
    else
        failed=1
        echo "$name FAILED; see $log and $crashes/"
        tail -n 30 "$log"
    fi
done
exit $failed
