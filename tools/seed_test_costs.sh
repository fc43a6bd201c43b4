#!/usr/bin/env bash
# Gives a build folder that has no test timings yet the ones kept in the
# repository, so CTest starts the slowest tests first even on a fresh clone
# (with -j2 a long test started last holds the whole run up). CTest keeps
# its own timings from then on.
#   bash tools/seed_test_costs.sh BUILD_DIR
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cost="$1/Testing/Temporary/CTestCostData.txt"
if [ ! -s "$cost" ]; then
  mkdir -p "$(dirname "$cost")"
  cp "$here/tools/ci/ctest-cost-data.txt" "$cost"
fi
