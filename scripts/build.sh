#!/usr/bin/env bash
# Configures a build tree when it is new or its options changed, then builds it quietly: no
# progress line per file or target, and no status lines from an automatic re-configure, so what
# is left is what the compiler, the linker or CMake had to say (warnings and errors in full).
#   build.sh TREE JOBS [CMAKE OPTIONS...]
# MAIL_BUILD_TARGET names one target to build instead of all.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=${1:?build tree}
jobs=${2:-$(nproc)}
shift 2 || true
options=(-G "Unix Makefiles" -DCMAKE_RULE_MESSAGES=OFF -DCMAKE_TARGET_MESSAGES=OFF "$@")
stamp="$tree/mail-configure-options.txt"
if [ ! -f "$tree/CMakeCache.txt" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${options[*]}" ]; then
  echo "configure: $tree"
  cmake -S . -B "$tree" "${options[@]}" >/dev/null
  printf '%s' "${options[*]}" >"$stamp"
fi
echo "build: $tree"
cmake --build "$tree" -j "$jobs" ${MAIL_BUILD_TARGET:+--target "$MAIL_BUILD_TARGET"} -- --no-print-directory -s 2>&1 \
  | { grep --line-buffered -v '^-- ' || true; }
