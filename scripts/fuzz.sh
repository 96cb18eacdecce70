#!/usr/bin/env bash
# Runs each fuzz target (built with `cmake --workflow --preset fuzz`) side by
# side for a bounded time, from the committed seeds and regression inputs, and
# fails when any target finds an input that breaks it. A finding is written to
# build/fuzz/findings/; it belongs in fuzz/regressions/<target>/ with its fix.
#   scripts/fuzz.sh [seconds per target] [target ...]
set -euo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
[ $# -gt 0 ] && shift
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(log_file tag_table file_name)

runs=build/fuzz/runs
rm -rf "$runs"
mkdir -p "$runs" build/fuzz/findings

pids=()
for target in "${targets[@]}"; do
  inputs=("fuzz/corpus/$target")
  [ -d "fuzz/regressions/$target" ] && inputs+=("fuzz/regressions/$target")
  mkdir -p "$runs/$target"
  # New inputs go to a corpus of the run's own; the committed ones are only read.
  "build/fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -timeout=10 -print_final_stats=1 \
    -dict=fuzz/skarvel.dict -artifact_prefix="build/fuzz/findings/$target-" \
    "$runs/$target" "${inputs[@]}" >"$runs/$target.log" 2>&1 &
  pids+=($!)
done

status=0
for i in "${!targets[@]}"; do
  target="${targets[$i]}"
  result="no finding"
  wait "${pids[$i]}" || { result="FINDING"; status=1; }
  executions="$(sed -n 's/^stat::number_of_executed_units: *//p' "$runs/$target.log")"
  rate="$(sed -n 's/^stat::average_exec_per_sec: *//p' "$runs/$target.log")"
  printf '%-10s %s: %s executions, %s a second (limit %s s)\n' "$target" "$result" "${executions:-?}" "${rate:-?}" "$seconds"
  [ "$result" = "no finding" ] ||
    grep -E 'check failed|ERROR|runtime error|SUMMARY|Test unit written' "$runs/$target.log" | sed 's/^/    /'
done
exit "$status"
