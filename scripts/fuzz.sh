#!/usr/bin/env bash
# Fuzzes with libFuzzer for SECONDS each (default 600): the archive reader,
# from a seed corpus of small archives made by the real archivers, and the
# input decoder, from what terminals send. Needs clang.
# Usage: scripts/fuzz.sh [SECONDS] [archive_listing|input_decoder]...
#   (both when none is named; crashes land in build-fuzz/findings/TARGET/)
set -euo pipefail
export LC_ALL=C  # the seeds count bytes, not characters
cd "$(dirname "$0")/.."
seconds="${1:-600}"
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(archive_listing input_decoder)
for t in "${targets[@]}"; do
  case "$t" in
    archive_listing|input_decoder) ;;
    *) echo "fuzz: no target $t (archive_listing or input_decoder)" >&2; exit 64 ;;
  esac
done
command -v clang++ >/dev/null || { echo "fuzz: clang++ is not installed" >&2; exit 1; }
cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPORTIVO_FUZZ=ON >/dev/null
cmake --build build-fuzz --target "${targets[@]/%/_fuzz}"
src="$(mktemp -d)"
trap 'rm -rf -- "$src"' EXIT

seed_archive_listing() {
  local c="$1"
  mkdir -p "$src/t/sub" "$src/t/empty"
  printf 'hello\n' > "$src/t/a.txt"
  seq 1 500 > "$src/t/sub/n.txt"
  ln -s a.txt "$src/t/link"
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
}

# burst GAP BYTES: one burst of the decoder target's input (see its source):
# GAP 0 to 7 picks the gap before it, BYTES are 1 to 32 bytes.
burst() { printf "\\x$(printf %x $(( ($1 << 5) | (${#2} - 1) )))%s" "$2"; }
seed_input_decoder() {
  local c="$1" esc=$'\e'
  # No sequences of the terminal's own, then bursts.
  { printf '\0'; burst 0 "abc"; burst 0 "${esc}[A${esc}[1;5B${esc}OP${esc}[15~"; } > "$c/keys"
  { printf '\0'; burst 0 "$esc"; burst 7 "$esc"; burst 0 "${esc}x"; burst 0 "${esc}${esc}[D"; } > "$c/esc"
  { printf '\0'; burst 0 "${esc}[<0;10;5M${esc}[<0;10;5m${esc}[<64;3;3M"; burst 0 "${esc}[M !!"; } > "$c/mouse"
  { printf '\0'; burst 0 $'\xc3\xa9\xe2\x94\x80'; burst 0 $'\xe2'; burst 6 $'\x94\x82'; } > "$c/utf8"
  { printf '\0'; burst 0 "${esc}[[A${esc}[25~${esc}Oq${esc}Oa${esc}[2^"; } > "$c/console"
  { printf '\0'; burst 0 "${esc}[11111111111111111111111111111"; burst 0 "111111111111111111111111111111111111A"; } > "$c/long"
  # One sequence of the terminal's own: Esc [ 2 0 ~ as F9 with Shift.
  { printf '\1\4%s\x13\1' "${esc}[20~"; burst 0 "${esc}[2"; burst 0 "0${esc}[20~"; } > "$c/terminfo"
}

for t in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$t"
  findings="build-fuzz/findings/$t"
  mkdir -p "$corpus" "$findings"
  [ -n "$(ls -A "$corpus")" ] || "seed_$t" "$PWD/$corpus"
  echo "== $t for $seconds s"
  "build-fuzz/${t}_fuzz" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=2048 \
    -artifact_prefix="$findings/" -print_final_stats=1 "$corpus"
  echo "findings: $(ls "$findings" | wc -l) file(s) in $findings"
done
