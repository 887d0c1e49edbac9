#!/usr/bin/env bash
# Fuzzes the archive reader with libFuzzer for SECONDS (default 600), from a
# seed corpus of small archives made by the real archivers. Needs clang.
# Usage: scripts/fuzz.sh [SECONDS]   (crashes land in build-fuzz/findings/)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-600}"
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed" >&2; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPORTIVO_FUZZ=ON >/dev/null
cmake --build build-fuzz --target archive_listing_fuzz
corpus=build-fuzz/corpus
findings=build-fuzz/findings
mkdir -p "$corpus" "$findings"
if [ -z "$(ls -A "$corpus")" ]; then
  src="$(mktemp -d)"
  trap 'rm -rf -- "$src"' EXIT
  mkdir -p "$src/t/sub" "$src/t/empty"
  printf 'hello\n' > "$src/t/a.txt"
  seq 1 500 > "$src/t/sub/n.txt"
  ln -s a.txt "$src/t/link"
  c="$PWD/$corpus"
  ( cd "$src/t"
    zip -q -r -y "$c/seed.zip" .
    7zz a -bd -bso0 -bsp0 -snl "$c/seed.7z" .
    tar cf "$c/seed.tar" .
    tar czf "$c/seed.tgz" .
    tar cjf "$c/seed.tbz" .
    tar cJf "$c/seed.txz" .
    jlha a "$c/seed.lzh" a.txt sub >/dev/null
    arj a -r -y "$c/seed.arj" a.txt sub >/dev/null
    bsdtar -c --format newc -f "$c/seed.cpio" .
    bsdtar -c --format iso9660 -f "$c/seed.iso" .
    bsdtar -c --format xar -f "$c/seed.xar" . 2>/dev/null || true )
fi
build-fuzz/archive_listing_fuzz -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
  -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
echo "findings: $(ls "$findings" | wc -l) file(s) in $findings"
