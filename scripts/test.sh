#!/usr/bin/env bash
# Sets up the machine, builds, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
scripts/build.sh -DVOREL_WERROR=ON
ctest --test-dir build --output-on-failure -j "$(nproc)" --timeout 300
