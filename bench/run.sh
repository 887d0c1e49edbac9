#!/usr/bin/env bash
# Runs every benchmark, each beside its named peer in the same run, and
# prints the ratios. Usage: bench/run.sh   (builds build/ in Release first)
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build >/dev/null
# bench/run.sh --speed [--full]: the speed figures alone (bench/speed.sh).
# --full anywhere: the tiny archives at 10^4 beside 10^5, not 10^3 beside 10^4.
[[ " $* " == *" --full "* ]] && export PORTIVO_BENCH_FULL=1
if [[ " $* " == *" --speed "* ]]; then exec bench/speed.sh build; fi
top="$PWD"
work="$(mktemp -d "${TMPDIR:-/tmp}/portivo-bench-XXXXXX")"
trap 'rm -rf -- "$work"' EXIT

. "$top/bench/lib.sh"

echo "== start-up: portivo --help and GO over an empty input directory, beside true"
mkdir -p "$work/empty/in" "$work/empty/out"
config "$work/empty" '7zz a -bd' .7z
# Each in the same subshell and redirection, so that only the program differs.
start_true() { (cd "$work/empty" && /bin/true >/dev/null 2>&1); }
start_help() { (cd "$work/empty" && "$top/build/portivo" --help >/dev/null 2>&1); }
start_go() { (cd "$work/empty" && "$top/build/portivo" GO >/dev/null 2>&1); }
start_go || { echo "GO over the empty directory failed" >&2; exit 1; }
t_true=0; t_help=0; t_go=0
for round in 1 2 3 4 5; do
  a=$(best 20 start_true); b=$(best 20 start_help); c=$(best 20 start_go)
  (( t_true == 0 || a < t_true )) && t_true=$a
  (( t_help == 0 || b < t_help )) && t_help=$b
  (( t_go == 0 || c < t_go )) && t_go=$c
done
echo "true $(ms "$t_true"); portivo --help $(ms "$t_help") ($(ms $((t_help - t_true))) above);" \
  "portivo GO $(ms "$t_go") ($(ms $((t_go - t_true))) above) (goal: each at most 5 ms above true)"

echo
echo "== copy of a 512 MiB file: CopyFileKeepDate beside cp"
head -c $((512 * 1024 * 1024)) /dev/urandom > "$work/big"
copy_ours() { rm -f "$work/ours"; "$top/build/bench/copy_file" "$work/big" "$work/ours"; }
copy_cp() { rm -f "$work/theirs"; cp -p "$work/big" "$work/theirs"; }
copy_ours; copy_cp  # warm the page cache for both
ours=0; theirs=0
for round in 1 2 3; do  # alternate so that neither gets the quieter moments
  o=$(best 1 copy_ours); c=$(best 1 copy_cp)
  (( ours == 0 || o < ours )) && ours=$o
  (( theirs == 0 || c < theirs )) && theirs=$c
done
cmp -s "$work/big" "$work/ours" || { echo "copy differs" >&2; exit 1; }
rm -f "$work/big" "$work/ours" "$work/theirs"
echo "portivo $(ms "$ours"), cp $(ms "$theirs"): ratio $(ratio "$ours" "$theirs") (goal: at most 1.1)"

echo
echo "== GO over 100 small zip archives to 7z, beside a bare shell loop doing the same steps"
small_zips "$work" 100
extract="unzip -q"
archive="7zz a -bd -bso0 -bsp0"
config "$work" "$archive" .7z
go_ours() { rm -rf "$work/out"; mkdir "$work/out"; quiet "$work" "$top/build/portivo" GO; }
go_loop() {
  rm -rf "$work/out"; mkdir "$work/out"
  (cd "$work"
   mkdir w
   for f in in/*.zip; do
     n=${f#in/}; b=${n%.zip}
     cp -p "$f" "w/$n"
     (cd w && $extract "$n" && rm "$n" && $archive "$b.7z" *)
     cp -p "w/$b.7z" "out/$b.7z"
     rm -rf w/*
   done
   rmdir w) >/dev/null
}
go_ours; go_loop  # warm up
ours=0; theirs=0
for round in 1 2 3; do
  o=$(best 1 go_ours); l=$(best 1 go_loop)
  (( ours == 0 || o < ours )) && ours=$o
  (( theirs == 0 || l < theirs )) && theirs=$l
done
[ "$(ls "$work/out" | wc -l)" -eq 100 ] || { echo "the loop made no 100 archives" >&2; exit 1; }
go_ours
[ "$(ls "$work/out" | wc -l)" -eq 100 ] || { echo "GO made no 100 archives" >&2; exit 1; }
echo "portivo GO $(ms "$ours"), shell loop $(ms "$theirs"): ratio $(ratio "$ours" "$theirs") (goal: at most 1.05)"

echo
echo "== GO with --jobs over 300 small zip archives to 7z, beside an xargs -P loop and one at a time"
"$top/bench/jobs.sh" "$top/build/portivo" "$work"

echo
echo "== the full-screen program"
"$top/scripts/make-demo.sh" "$work/demo" >/dev/null
"$top/build/bench/interactive_bench" "$top/build/portivo" "$work/demo" "$work"

echo
echo "== idle wake-ups of the full-screen program, beside less"
"$top/bench/wakeups.sh" "$top/build/portivo" "$work/demo" "$work"

echo
echo "== the presenter: bytes sent"
"$top/build/bench/presenter_bytes"

echo
echo "== an idle poll loop"
"$top/build/bench/idle_poll"

echo
"$top/bench/verify.sh" "$top" "$work"

echo
"$top/bench/sandbox.sh" "$top" "$work"

echo
echo "== a run killed at half, then --skip-existing; --dry-run over 10,000 archives"
"$top/bench/resume.sh" "$top/build/portivo" "$work"

echo
echo "== GO -r over 10,000 tiny archives in 100 directories, beside the same flat"
"$top/bench/collection.sh" "$top/build/portivo" "$top/build/bench/go_rss" "$work"

echo
echo "== the tail: one large archive among 100 small, name order beside largest first"
"$top/bench/tail.sh" "$top/build/portivo" "$work"

echo
echo "== zip to tar.zst over 240 MiB of real files: bsdtar streaming, the commands, --direct"
"$top/bench/direct.sh" "$top/build/portivo" "$work" "$top/build/bench/precheck"

echo
echo "== 10^3, 10^4 and 10^5 tiny archives: time per archive, and the main process's memory"
"$top/bench/scale.sh" "$top/build/portivo" "$top/build/bench/go_rss" "$work"
