#!/usr/bin/env bash
# Runs every Google Benchmark target of a bench build tree. BENCH=regex picks some by name.
set -euo pipefail
tree=$(realpath "${1:?build tree}")
found=0
for bin in $(find "$tree" -type f -name 'bench_*' -perm -u+x | sort); do
  name=$(basename "$bin")
  if [ -n "${BENCH:-}" ] && ! [[ $name =~ $BENCH ]]; then continue; fi
  found=1
  echo "== $name"
  (cd "$(dirname "$bin")" && "$bin" --benchmark_counters_tabular=true)
done
[ $found -eq 1 ] || echo "bench: no benchmarks"
