#!/usr/bin/env bash
# What the commands' box costs: GO beside GO --no-sandbox (the peer, in the
# same run, rounds taken in turn) over 200 small zips and over a run of large
# ones, to 7z; and the reading of every original to its end, timed alone,
# against the run without it.
# Called by bench/run.sh as: bench/sandbox.sh TOP SCRATCH_DIR
set -euo pipefail
top="${1:?usage: sandbox.sh TOP SCRATCH_DIR}"
scratch="${2:?usage: sandbox.sh TOP SCRATCH_DIR}"
work="$scratch/sandbox"
rm -rf "$work"
mkdir -p "$work/small" "$work/large"

. "$top/bench/lib.sh"
# go DIR ARGS...: one timed run in DIR, in nanoseconds.
go() {
  local dir=$1 t0 t; shift
  rm -rf "$dir/out"; mkdir "$dir/out"
  t0=$(now)
  quiet "$dir" "$top/build/portivo" GO "$@"
  t=$(( $(now) - t0 ))
  echo "$t"
}
# compare DIR COUNT ROUNDS: the best boxed and unboxed times, side by side,
# and the median of each round's ratio (the two taken in turn, first one,
# then the other first, so that neither always gets the quieter moment).
compare() {
  local dir=$1 count=$2 rounds=$3 c u confined=0 unconfined=0 ratios=()
  go "$dir" >/dev/null; go "$dir" --no-sandbox >/dev/null  # warm up
  for round in $(seq 1 "$rounds"); do
    if (( round % 2 )); then c=$(go "$dir"); u=$(go "$dir" --no-sandbox)
    else u=$(go "$dir" --no-sandbox); c=$(go "$dir"); fi
    (( confined == 0 || c < confined )) && confined=$c
    (( unconfined == 0 || u < unconfined )) && unconfined=$u
    ratios+=("$(ratio "$c" "$u" 4)")
  done
  [ "$(ls "$dir/out" | wc -l)" -eq "$count" ] || { echo "GO made no $count archives in $dir" >&2; exit 1; }
  echo "$confined $unconfined $(median "${ratios[@]}")"
}

small_zips "$work/small" 200
config "$work/small" "7zz a -bd -bso0 -bsp0" .7z
# Eight zips of some 30 MiB of text each, that compresses as real files do.
mkdir -p "$work/large/tree" "$work/large/in"
for i in 1 2 3 4 5 6 7 8; do
  seq 1 1000000 | sed "s/^/line $i of a large file: /" > "$work/large/tree/data.txt"
  (cd "$work/large/tree" && zip -q -1 "../in/big$i.zip" data.txt)
done
rm -rf "$work/large/tree"
config "$work/large" "7zz a -bd -bso0 -bsp0 -mx1" .7z

read -r small_c small_u small_r < <(compare "$work/small" 200 5)
read -r large_c large_u large_r < <(compare "$work/large" 8 3)
# One small archive's job alone, its two commands boxed beside unboxed, many
# rounds in turn: what the box adds to each job, with less of the run's noise.
mkdir -p "$work/job"
read -r job_c job_u < <("$top/build/bench/box_start" 60 "$work/small/one.zip" "$work/job")
"$top/build/portivo" --help | tr '\n' ' ' | grep -o 'This machine [^.]*\.' | sed 's/^/== the box here: /'
echo "== the box, 200 small zips: GO $(ms "$small_c"), GO --no-sandbox $(ms "$small_u") (the best of 5):" \
  "ratio $(ratio "$small_c" "$small_u"), the median of the rounds' $(ratio "$small_r" 1) (goal: at most 1.05)"
echo "== the box, 8 zips of 30 MiB: GO $(ms "$large_c"), GO --no-sandbox $(ms "$large_u") (the best of 3):" \
  "ratio $(ratio "$large_c" "$large_u"), the median of the rounds' $(ratio "$large_r" 1) (goal: at most 1.05)"
echo "== the box, one small archive's job (unzip, then 7zz; medians): boxed $(ms "$job_c"), unboxed $(ms "$job_u"):" \
  "ratio $(ratio "$job_c" "$job_u")"
check=$("$top/build/bench/precheck" 5 "$work"/small/in/*.zip)
echo "== reading the originals to the end: $(ms "$check") of the run's $(ms "$small_u");" \
  "the run against the run without it: ratio $(ratio "$small_u" "$((small_u - check))") (goal: at most 1.1)"
