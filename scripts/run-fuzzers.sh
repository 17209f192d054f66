#!/usr/bin/env bash
# Runs every libFuzzer target of a fuzz build tree for FUZZ_SECONDS, all at once, each starting
# from its seed folder and its kept regression inputs. FUZZ=regex picks targets by name. Any
# crash, leak, timeout or sanitizer report fails the run and keeps the input, to be added to the
# target's regression folder so that every `make test` replays it.
set -uo pipefail
tree=$(realpath "${1:?build tree}")
seconds=${FUZZ_SECONDS:-60}
list="$tree/fuzzers.txt"
[ -s "$list" ] || { echo "fuzz: no fuzz targets"; exit 0; }

# The clang runtime looks for a symbolizer of its own version; without one, leak reports carry no
# function names and the targets' named leak suppressions cannot match.
if [ -z "${ASAN_SYMBOLIZER_PATH:-}" ] && command -v llvm-symbolizer >/dev/null; then
  export ASAN_SYMBOLIZER_PATH=$(command -v llvm-symbolizer)
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
pids=(); names=(); regressions=()
while IFS='=' read -r name corpus kept; do
  [ -n "$name" ] || continue
  if [ -n "${FUZZ:-}" ] && ! [[ $name =~ $FUZZ ]]; then continue; fi
  bin=$(find "$tree" -type f -name "$name" -perm -u+x | head -n 1)
  [ -n "$bin" ] || { echo "fuzz: $name was not built"; exit 1; }
  mkdir -p "$work/$name/corpus" "$work/$name/artifacts"
  for seeds in "$corpus" "$kept"; do
    [ -n "$seeds" ] && [ -d "$seeds" ] && cp -r "$seeds"/. "$work/$name/corpus/" 2>/dev/null
  done
  # A parser may reserve a large block it never fills; the resident limit, not the size of one
  # malloc, is what bounds memory here.
  ( cd "$work/$name" && ASAN_OPTIONS=detect_leaks=1 "$bin" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -malloc_limit_mb=8192 -artifact_prefix="$work/$name/artifacts/" corpus >"$work/$name/log" 2>&1 ) &
  pids+=($!); names+=("$name"); regressions+=("$kept")
done <"$list"
[ ${#pids[@]} -gt 0 ] || { echo "fuzz: no target matches FUZZ=${FUZZ:-}"; exit 1; }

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
    echo "fuzz: once fixed, copy it to ${regressions[$i]}/ under a name that says its cause"
  fi
done
exit $failed
