#!/usr/bin/env bash
# Sets up, builds (incrementally: a fresh clone builds everything) and runs every test: the soak
# verdict's Python tests first, then the C++ tests once in release, once under AddressSanitizer
# and UndefinedBehaviorSanitizer. Extra arguments go to ctest (for example -R TaskList).
set -euo pipefail
cd "$(dirname "$0")/.."
echo "== soak verdict (python) =="
python3 -m unittest discover -s scripts/soak -t scripts
scripts/setup.sh
for preset in release asan; do
  echo "== $preset =="
  scripts/build.sh "$preset"
  ctest --preset "$preset" -j"$(nproc)" "$@"
done
