#!/usr/bin/env bash
# What the checks around the commands cost, over 100 small zips to 7z: GO
# beside GO --no-sandbox (the peer, in the same run), and the reading of
# every original to its end, timed alone, against the run without it.
# Called by bench/run.sh as: bench/sandbox.sh TOP SCRATCH_DIR
set -euo pipefail
top="${1:?usage: sandbox.sh TOP SCRATCH_DIR}"
scratch="${2:?usage: sandbox.sh TOP SCRATCH_DIR}"
work="$scratch/sandbox"
mkdir -p "$work"

. "$top/bench/lib.sh"
go() {
  local t0 t
  rm -rf "$work/out"; mkdir "$work/out"
  t0=$(now)
  quiet "$work" "$top/build/portivo" GO "$@"
  t=$(( $(now) - t0 ))
  echo "$t"
}

small_zips "$work" 100
config "$work" "7zz a -bd -bso0 -bsp0" .7z
go >/dev/null; go --no-sandbox >/dev/null  # warm up
confined=0; unconfined=0
for round in 1 2 3; do
  c=$(go); u=$(go --no-sandbox)
  (( confined == 0 || c < confined )) && confined=$c
  (( unconfined == 0 || u < unconfined )) && unconfined=$u
done
[ "$(ls "$work/out" | wc -l)" -eq 100 ] || { echo "GO made no 100 archives" >&2; exit 1; }
check=$("$top/build/bench/precheck" 5 "$work"/in/*.zip)
echo "== the sandbox: GO $(ms "$confined"), GO --no-sandbox $(ms "$unconfined"):" \
  "ratio $(ratio "$confined" "$unconfined") (goal: at most 1.05)"
echo "== reading the originals to the end: $(ms "$check") of the run's $(ms "$unconfined");" \
  "the run against the run without it: ratio $(ratio "$unconfined" "$((unconfined - check))") (goal: at most 1.1)"
