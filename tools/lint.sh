#!/usr/bin/env bash
# clang-tidy over the program's sources with the checks of .clang-tidy, using
# the compile commands of the build folder given, and clang-format's layout
# checked over every source. Any finding fails.
#   tools/lint.sh BUILD_FOLDER JOBS
set -euo pipefail
cd "$(dirname "$0")/.."
build="$1"
jobs="${2:-2}"
tidy="${CLANG_TIDY:-clang-tidy-14}"
# clang's own summary lines ("N warnings generated.") count the warnings it
# suppressed in system headers: they are dropped, findings are kept.
find src tools -name '*.cpp' -print0 | sort -z \
    | xargs -0 -P "$jobs" -n 4 "$tidy" -p "$build" --quiet 2>&1 \
    | { grep -v -E '^[0-9]+ warnings? generated\.$' || true; }
# Every source stands as clang-format writes it (make format mends it).
find src tests tools bench \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z \
    | xargs -0 "${CLANG_FORMAT:-clang-format-14}" --dry-run -Werror
