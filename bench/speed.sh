#!/usr/bin/env bash
# The speed figures, each beside its peer in the same run: largest first
# beside name order (tail.sh), the pre-read's share and --direct beside
# bsdtar streaming and the command route (direct.sh), and the tiny archives
# at two sizes (scale.sh: 10^3 beside 10^4, or with --full 10^4 beside
# 10^5, which takes the better part of an hour on a busy machine).
# Usage: bench/speed.sh [--full] [BUILD]   (BUILD: a Release build, build/ by default;
# PORTIVO_BENCH_FULL=1 is --full)
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"
full="${PORTIVO_BENCH_FULL:-0}"
[ "${1:-}" = --full ] && { full=1; shift; }
build="$(cd "${1:-$top/build}" && pwd)"
work="$(mktemp -d "${TMPDIR:-/tmp}/portivo-speed-XXXXXX")"
trap 'rm -rf -- "$work"' EXIT
# The programs measured are copies, so that a build meanwhile changes nothing.
mkdir "$work/bin"
cp "$build/portivo" "$build/bench/go_rss" "$build/bench/precheck" "$work/bin/"
bin="$work/bin"
export PORTIVO_BENCH_FULL=$full

echo "== the tail: one large archive among 100 small, name order beside largest first"
"$top/bench/tail.sh" "$bin/portivo" "$work"
echo
echo "== zip to tar.zst over 240 MiB of real files: bsdtar streaming, the commands, --direct; the pre-read"
"$top/bench/direct.sh" "$bin/portivo" "$work" "$bin/precheck"
echo
echo "== tiny archives at two sizes: time per archive, and the main process's memory"
"$top/bench/scale.sh" "$bin/portivo" "$bin/go_rss" "$work"
