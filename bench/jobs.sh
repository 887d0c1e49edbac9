#!/usr/bin/env bash
# GO with --jobs over 300 small zip archives to 7z, beside an xargs -P loop
# doing the bare steps with the same archivers, and beside GO one at a time.
# Usage: bench/jobs.sh PORTIVO WORKDIR   (bench/run.sh calls it)
set -euo pipefail
portivo="$1"
work="$2/jobs"
cores="$(nproc)"
. "$(dirname "$0")/lib.sh"
small_zips "$work" 300
extract="unzip -q"
archive="7zz a -bd -bso0 -bsp0"
config "$work" "$archive" .7z

fresh() { rm -rf "$work/out"; mkdir "$work/out"; }
go() { fresh; quiet "$work" "$portivo" GO --jobs "$1"; }
# One archive's bare steps, in a directory of its own, under sh.
steps='n=${1#in/}; b=${n%.zip}; d=w/$b
mkdir "$d" && cp -p "$1" "$d/$n" && cd "$d" && '"$extract"' "$n" && rm "$n" &&
'"$archive"' "$b.7z" * && cp -p "$b.7z" "../../out/$b.7z" && cd ../.. && rm -rf "$d"'
loop() {
  fresh
  (cd "$work" && mkdir w && printf '%s\n' in/*.zip | xargs -P "$cores" -n 1 sh -c "$steps" sh && rmdir w) >/dev/null
}
count() { [ "$(ls "$work/out" | wc -l)" -eq 300 ] || { echo "bench: $1 made no 300 archives" >&2; exit 1; }; }

declare -A best
runs=(loop "go 0" "go 1" "go 2" "go 4" "go 8")
for r in "${runs[@]}"; do $r; done  # warm up
for round in 1 2 3; do  # alternate, so that none gets the quieter moments
  for r in "${runs[@]}"; do
    t0=$(now); $r; t=$(( $(now) - t0 ))
    count "$r"
    [ -z "${best[$r]:-}" ] || (( t < best[$r] )) && best[$r]=$t
  done
done

echo "cores: $cores"
printf '%-28s %s\n' "xargs -P $cores loop" "$(ms "${best[loop]}" 8)"
printf '%-28s %s   %sx the xargs loop (goal: at most 1.1)\n' "GO --jobs 0" "$(ms "${best["go 0"]}" 8)" \
  "$(ratio "${best["go 0"]}" "${best[loop]}" 2)"
for n in 1 2 4 8; do
  goal=$(( n < cores ? n : cores ))
  printf '%-28s %s   speed-up %sx over one at a time (goal: at least %s)\n' "GO --jobs $n" \
    "$(ms "${best["go $n"]}" 8)" "$(ratio "${best["go 1"]}" "${best["go $n"]}" 2)" \
    "$(awk -v g="$goal" 'BEGIN { printf "%.1f", 0.8 * g }')"
done
