#!/usr/bin/env bash
# Installs what is needed, builds every test under AddressSanitizer and
# UndefinedBehaviorSanitizer, and runs them all.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --tests
cmake -S . -B build-test -G Ninja -DPORTIVO_TESTS=ON -DPORTIVO_SANITIZE=ON -DPORTIVO_WERROR=ON >/dev/null
cmake --build build-test
cd build-test
ctest --output-on-failure -j"$(nproc)"
