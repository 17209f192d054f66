#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build tree for FUZZ_SECONDS, all at once, each from its
# seed folder. Any crash, leak, timeout or sanitizer report fails the run and keeps the input.
set -uo pipefail
tree=$(realpath "${1:?build tree}")
seconds=${FUZZ_SECONDS:-60}
list="$tree/fuzzers.txt"
[ -s "$list" ] || { echo "fuzz: no fuzz targets"; exit 0; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=(); names=()
while IFS='=' read -r name corpus; do
  [ -n "$name" ] || continue
  bin=$(find "$tree" -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz: $name was not built"; exit 1; }
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  [ -n "$corpus" ] && [ -d "$corpus" ] && cp -r "$corpus"/. "$work/$name/corpus/" 2>/dev/null
  ( cd "$work/$name" && ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -artifact_prefix="$work/$name/artifacts/" corpus >"$work/$name/log" 2>&1 ) &
  pids+=($!); names+=("$name")
done <"$list"

failed=0
for i in "${!pids[@]}"; do
  name=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "fuzz: $name ran ${seconds}s: $(grep -o 'Done [0-9]* runs' "$work/$name/log" | tail -n 1)"
  else
    failed=1
    echo "fuzz: $name FAILED"
    tail -n 40 "$work/$name/log"
    mkdir -p "$tree/fuzz-artifacts/$name"
    cp "$work/$name/artifacts/"* "$tree/fuzz-artifacts/$name/" 2>/dev/null
    echo "fuzz: failing input kept under $tree/fuzz-artifacts/$name"
  fi
done
exit $failed
