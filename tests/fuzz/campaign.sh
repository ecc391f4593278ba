#!/usr/bin/env bash
# Runs fuzz harnesses of a fuzz build (see CMakeLists.txt here for how to configure one) one
# after another, at most JOBS at a time, each under `nice -n 19` until it has run RUNS inputs or
# SECONDS_EACH have passed, and prints a line of figures per harness.
#
#   tests/fuzz/campaign.sh BUILD_DIR WORK_DIR [harness[=RUNS] ...]     (default: every harness built)
#   JOBS=2 RUNS=10000000 SECONDS_EACH=600 RSS_LIMIT_MB=2048 tests/fuzz/campaign.sh build/fuzz /tmp/campaign
#   tests/fuzz/campaign.sh build/fuzz /tmp/campaign json=6200000 csv=8100000   (what each still lacks)
# With DEADLINE (seconds since the epoch, e.g. $(date -d 14:20 +%s)) no run goes past it, and no
# harness starts within a minute of it.
#
# Each harness works on WORK_DIR/corpus/<harness> (started from tests/fuzz/corpus/<harness>);
# failing inputs land in WORK_DIR/artifacts/<harness>/, the log in WORK_DIR/<harness>.log, and
# the figures (executions, exec/s, cov, ft, corpus size, findings) in WORK_DIR/figures.txt.
# A finding is mended, then its input is checked into tests/fuzz/corpus/<harness>/ so the
# robustness tests replay it.
set -u
build=${1:?fuzz build folder}
work=${2:?work folder}
shift 2
jobs=${JOBS:-3}
runs=${RUNS:-10000000}
seconds=${SECONDS_EACH:-600}
rss_limit=${RSS_LIMIT_MB:-2048}
here=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$work"
work=$(cd "$work" && pwd)
# Both folders absolute: each run starts in the work folder.
build=$(cd "$build" && pwd) || exit 1

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
    for f in "$build"/tests/fuzz/fuzz_*; do [ -x "$f" ] && harnesses+=("${f##*/fuzz_}"); done
fi

# Inputs kept short where the format allows (the seeds must fit).
max_len() {
    case $1 in
        savegame) echo 49152 ;;
        video | recording) echo 16384 ;;
        loader | ogg | jpeg | skeleton_json) echo 8192 ;;
        file_builtins) echo 512 ;;  # several built-in calls per byte of the input
        *) echo 4096 ;;
    esac
}

# Harnesses whose runs keep pooled blocks of the engine's allocator or decoder state (the world,
# the decoder threads, the voices): libFuzzer takes each for a possible leak and scans the heap,
# most of the time of a run. Memory that grows is still caught by -rss_limit_mb.
leak_flag() {
    case $1 in
        savegame | video | debug_eval | vm | ogg | file_builtins) echo -detect_leaks=0 ;;
        *) echo -detect_leaks=1 ;;
    esac
}

# Harnesses that run script code: a script may ask for memory by the gigabyte (an array grown to
# a huge index, as the language allows), which is its own demand, not a fault. There the
# allocator refuses (null) single blocks over 1 GB, so the engine's refused-allocation paths run
# instead of the run ending at the RSS limit; a loop of smaller arrays can still reach that limit,
# and such an input is the script's demand too. (A cap on the memory held would also refuse the
# fuzzer's own allocations.) Elsewhere a large allocation stays a finding.
#
# The image decoders: a few bytes may describe a 16384 x 16384 image (a gigabyte of pixels, and
# seconds of decoding under the sanitizer). Single blocks over 24 MB (6M pixels; the fuzzer's own
# buffers take 20 MB) are refused (null) there, so those images take the decoders' refusal paths
# rather than being skipped.
asan_options() {
    case $1 in
        debug_eval | vm) echo "${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=1024:allocator_may_return_null=1" ;;
        jpeg | gif | png) echo "${ASAN_OPTIONS:+$ASAN_OPTIONS:}max_allocation_size_mb=24:allocator_may_return_null=1" ;;
        *) echo "${ASAN_OPTIONS:-}" ;;
    esac
}

# Leak reports at the end of a run that belong to a library, not to the runner (see the file).
lsan_options() {
    case $1 in
        ogg) echo "${LSAN_OPTIONS:+$LSAN_OPTIONS:}suppressions=$here/lsan_ogg.supp" ;;
        *) echo "${LSAN_OPTIONS:-}" ;;
    esac
}

run_one() {
    local h=${1%%=*} runs=$runs
    [ "$1" != "$h" ] && runs=${1#*=}
    local time=$seconds
    if [ -n "${DEADLINE:-}" ]; then
        local left=$((DEADLINE - $(date +%s)))
        [ "$left" -lt 60 ] && return
        [ "$left" -lt "$time" ] && time=$left
    fi
    local corpus=$work/corpus/$h artifacts=$work/artifacts/$h
    mkdir -p "$corpus" "$artifacts"
    [ -d "$here/corpus/$h" ] && cp -n "$here/corpus/$h"/* "$corpus"/ 2>/dev/null
    (cd "$work" && ASAN_OPTIONS=$(asan_options "$h") LSAN_OPTIONS=$(lsan_options "$h") nice -n 19 "$build/tests/fuzz/fuzz_$h" "$corpus" -runs="$runs" -max_total_time="$time" \
        -max_len="$(max_len "$h")" "$(leak_flag "$h")" -rss_limit_mb="$rss_limit" -print_final_stats=1 \
        -artifact_prefix="$artifacts/" >"$work/$h.log" 2>&1)
    local status=$?
    local executed rate done_line findings
    executed=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$work/$h.log" | head -1 | grep -o '[0-9]*$')
    rate=$(grep -o 'stat::average_exec_per_sec: *[0-9]*' "$work/$h.log" | head -1 | grep -o '[0-9]*$')
    done_line=$(grep -E '^#[0-9]+' "$work/$h.log" | tail -1)
    findings=$(find "$artifacts" -type f | wc -l)
    printf '%s executions=%s exec/s=%s cov=%s ft=%s corpus=%s findings=%s status=%s\n' "$h" "${executed:-?}" \
        "${rate:-?}" "$(grep -o 'cov: [0-9]*' <<<"$done_line" | grep -o '[0-9]*')" \
        "$(grep -o 'ft: [0-9]*' <<<"$done_line" | grep -o '[0-9]*')" "$(find "$corpus" -type f | wc -l)" \
        "$findings" "$status" | tee -a "$work/figures.txt"
}

for h in "${harnesses[@]}"; do
    while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n; done
    run_one "$h" &
done
wait
