#!/usr/bin/env bash
# Usage: scripts/compiles.sh HEADER COMPILER FLAGS...: whether a file that
# includes HEADER compiles with those flags (exit status 0), for the tests of
# what each library's include path reaches.
set -u
header=$1 compiler=$2
shift 2
printf '#include "%s"\n' "$header" | "$compiler" -std=c++20 -fsyntax-only "$@" -x c++ -
