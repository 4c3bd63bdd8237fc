#!/usr/bin/env bash
# Builds the fuzz targets (the "fuzz" preset, clang with ASan and UBSan), writes their seed
# corpora, and runs each target for SECONDS (default 60). Corpora grow in build/fuzz/corpus/
# from run to run; an input that fails is kept in build/fuzz/artifacts/TARGET/ and the run
# fails. Add such an input to fuzz/regressions/TARGET/ once it is fixed.
#
#     fuzz/run.sh [SECONDS]
#
# An input may take up to 25 seconds: a patch of zero-delay loops runs the host's million
# firings before its loop guard stops it, slowly under the sanitizers.
# LeakSanitizer's check after every input is off (it scans the whole heap each time, which
# slows the run a hundredfold); each entry checks instead that the memory the module took
# through the host is given back, and the regression test runs under LeakSanitizer in the
# asan preset.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
python3 fuzz/make_seeds.py "$build/seeds"
# The check at exit still runs; the font libraries' caches are not ours to free.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
failed=()
for exe in "$build"/fuzz/fuzz_*; do
    [ -x "$exe" ] || continue
    target=$(basename "$exe")
    name=${target#fuzz_}
    corpus="$build/corpus/$name"
    artifacts="$build/artifacts/$name"
    mkdir -p "$corpus" "$artifacts"
    log="$build/$target.log"
    dict=()
    [ -f "fuzz/dicts/$name.dict" ] && dict=(-dict="fuzz/dicts/$name.dict")
    echo "fuzz: $target for ${seconds}s"
    if "$exe" "${dict[@]}" -max_total_time="$seconds" -timeout=25 -rss_limit_mb=2048 -detect_leaks=0 \
        -print_final_stats=1 -artifact_prefix="$artifacts/" "$corpus" "$build/seeds/$name" \
        >"$log" 2>&1; then
        runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
        echo "fuzz: $target ran ${runs:-?} inputs, nothing found"
    else
        echo "fuzz: $target FAILED; the input is in $artifacts/, the report in $log" >&2
        grep -m5 -E "^fuzz_|ERROR|runtime error|SUMMARY" "$log" >&2 || true
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: failed: ${failed[*]}" >&2
    exit 1
fi
