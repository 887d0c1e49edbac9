#!/usr/bin/env bash
# GO -r over 10,000 tiny archives in 100 directories, beside GO over the
# same archives in one flat directory: the time per archive of the two, and
# the peak memory of the -r run itself (go_rss).
# Usage: bench/collection.sh PORTIVO GO_RSS WORKDIR   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
go_rss="$2"
work="$3/collection"
jobs="$(nproc)"
. "$(dirname "$0")/lib.sh"

small_zips "$work/flat" 10000
config "$work/flat" "tar cf" .tar
mkdir -p "$work/tree/in"
config "$work/tree" "tar cf" .tar
# The same files, a hundred to a directory, two levels down.
for d in $(seq -w 0 99); do
  mkdir -p "$work/tree/in/group${d:0:1}/dir$d"
  ln "$work/flat/in"/arc?${d}??.zip "$work/tree/in/group${d:0:1}/dir$d/"
done
[ "$(find "$work/tree/in" -name '*.zip' | wc -l)" -eq 10000 ] || { echo "the tree holds no 10000 archives" >&2; exit 1; }

go() { rm -rf "$work/$1/out"; mkdir "$work/$1/out"; quiet "$work/$1" "$portivo" GO --jobs "$jobs" $2; }
flat=0; tree=0
for round in 1 2 3; do  # alternate so that neither gets the quieter moments
  f=$(best 1 go flat ""); t=$(best 1 go tree -r)
  (( flat == 0 || f < flat )) && flat=$f
  (( tree == 0 || t < tree )) && tree=$t
done
[ "$(find "$work/tree/out" -name '*.tar' | wc -l)" -eq 10000 ] || { echo "-r made no 10000 archives" >&2; exit 1; }
[ "$(find "$work/flat/out" -name '*.tar' | wc -l)" -eq 10000 ] || { echo "GO made no 10000 archives" >&2; exit 1; }
echo "GO -r over 100 directories $(ms $((tree / 10000))) per archive ($(ms "$tree") in all)," \
  "flat $(ms $((flat / 10000))) per archive: ratio $(ratio "$tree" "$flat") (goal: at most 1.1)"

rm -rf "$work/tree/out"; mkdir "$work/tree/out"
peak=$(cd "$work/tree" && "$go_rss" GO -r --jobs "$jobs" 2>&1 >/dev/null | sed -n 's/^peak memory \([0-9]*\) KiB$/\1/p')
[ -n "$peak" ] || { echo "go_rss said no peak" >&2; exit 1; }
echo "peak memory of GO -r over the 10,000: $(awk -v k="$peak" 'BEGIN { printf "%.1f", k / 1024 }') MiB (goal: under 32 MiB)"
rm -rf "$work"
