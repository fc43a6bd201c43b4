#!/usr/bin/env bash
# The skin engine (ui/engine) knows nothing of the product: besides Qt,
# libzip and the C and C++ libraries, it includes only its own headers.
# Lists every include of a project header from outside ui/engine.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
dir="${1:-ui/engine}"
status=0
while IFS= read -r -d '' file; do
  while IFS= read -r line; do
    echo "$file: includes from outside $dir: $line"
    status=1
  done < <(grep -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" | grep -vE "\"$dir/[^\"]+\"")
done < <(find "$dir" \( -name '*.cpp' -o -name '*.h' \) -print0)
exit $status
