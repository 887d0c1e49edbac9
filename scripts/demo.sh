#!/usr/bin/env bash
# Installs what is needed, builds build/portivo, makes the demo directory and
# converts it with "portivo GO"; the log is shown and kept in demo/portivo.log.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build
scripts/make-demo.sh demo
cd demo
set +e
../build/portivo GO | tee portivo.log
status=${PIPESTATUS[0]}
set -e
echo
echo "portivo GO ended with status $status; new archives in demo/out:"
ls -l out
exit "$status"
