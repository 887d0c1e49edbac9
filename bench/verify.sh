#!/usr/bin/env bash
# GO with and without --verify, side by side in one run: over 100 small
# zips, and over one zip holding a 1 GiB file, with the peak memory of the
# run itself. Called by bench/run.sh as: bench/verify.sh TOP SCRATCH_DIR
set -euo pipefail
top="${1:?usage: verify.sh TOP SCRATCH_DIR}"
scratch="${2:?usage: verify.sh TOP SCRATCH_DIR}"
work="$scratch/verify"
mkdir -p "$work"

. "$top/bench/lib.sh"
# go DIR [--verify]: one GO run, its time in nanoseconds
go() {
  local dir=$1 t0 t; shift
  rm -rf "$dir/out"; mkdir "$dir/out"
  t0=$(now)
  quiet "$dir" "$top/build/portivo" "$@" GO
  t=$(( $(now) - t0 ))
  echo "$t"
}
# side DIR ROUNDS: the fastest plain and verified runs, alternating
side() {
  local dir=$1 rounds=$2 p v plain=0 verified=0
  for ((i = 0; i < rounds; i++)); do
    p=$(go "$dir"); v=$(go "$dir" --verify)
    (( plain == 0 || p < plain )) && plain=$p
    (( verified == 0 || v < verified )) && verified=$v
  done
  echo "$plain $verified"
}

echo "== GO --verify over 100 small zip archives to 7z, beside plain GO"
small="$work/small"
small_zips "$small" 100
config "$small" "7zz a -bd -bso0 -bsp0" .7z
go "$small" >/dev/null; go "$small" --verify >/dev/null  # warm up
read -r plain verified < <(side "$small" 3)
[ "$(ls "$small/out" | wc -l)" -eq 100 ] || { echo "GO --verify made no 100 archives" >&2; exit 1; }
echo "plain GO $(ms "$plain"), GO --verify $(ms "$verified"): ratio $(ratio "$verified" "$plain") (goal: at most 1.5)"
rm -rf "$small"

echo
echo "== GO --verify over one zip holding a 1 GiB file, zip to zip, beside plain GO"
big="$work/big"
need=$(( 6 * 1024 * 1024 ))  # KiB: the file, its zip, the work copy, the extraction, the new zip, the target
free=$(df -Pk "$work" | awk 'NR == 2 { print $4 }')
if (( free < need )); then
  echo "skipped: $(( free / 1024 )) MiB free in $work, $(( need / 1024 )) MiB needed"
  exit 0
fi
mkdir -p "$big/tree" "$big/in"
# Text-like bytes that compress as real files do, not all zeros or noise.
head -c $(( 768 * 1024 * 1024 )) /dev/urandom | base64 -w 76 > "$big/tree/big.txt"
truncate -s $(( 1024 * 1024 * 1024 )) "$big/tree/big.txt"
(cd "$big/tree" && zip -q -1 "$big/in/big.zip" big.txt)
rm -rf "$big/tree"
config "$big" "zip -q -r -y -1" .zip
read -r plain verified < <(side "$big" 2)
echo "plain GO $(ms "$plain"), GO --verify $(ms "$verified"): ratio $(ratio "$verified" "$plain") (goal: at most 2.5)"
for flags in "" "--verify"; do
  rm -rf "$big/out"; mkdir "$big/out"
  # shellcheck disable=SC2086
  kib=$(cd "$big" && "$top/build/bench/go_rss" $flags GO 2>&1 >/dev/null | awk '/^peak memory/ { print $3 }')
  echo "peak memory of GO ${flags:-(plain)}: $(( kib / 1024 )) MiB"
done
echo "(goal: under 64 MiB with --verify)"
rm -rf "$big"
