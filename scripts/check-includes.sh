#!/usr/bin/env bash
# The includes that the layers forbid, which the build alone cannot see:
#  - screen/ is the PC display alone: it includes its own headers and the
#    C++ standard library, nothing else (no system or terminal headers);
#  - app/ and convert/ reach the system through platform/: none of their
#    files includes <unistd.h>, <sys/stat.h> or <filesystem>.
#  - platform/text/ needs nothing of the system: it includes its own
#    headers and the C++ standard library alone;
#  - platform/fs/descriptor.h is the file layer's own: no file outside
#    platform/fs/ includes it.
# Usage: scripts/check-includes.sh [SOURCE_ROOT]. Prints each offence as
# file:line: text and exits 1 when there is one.
set -uo pipefail
root="${1:-$(dirname "$0")/..}"
cd "$root" || exit 2

status=0
offence() { echo "$1" >&2; status=1; }

# A folder whose files include their own headers and the C++ standard
# library alone.
standard_only() {
  local dir=$1 f hit line text header
  for f in "$dir"*.h "$dir"*.cpp; do
    [ -e "$f" ] || continue
    while IFS= read -r hit; do
      line=${hit%%:*}
      text=${hit#*:}
      case "$text" in
        *"\"$dir"*'"'*) ;;
        *'<'*'>'*)
          header=${text#*<}; header=${header%%>*}
          [[ "$header" == *.* || "$header" == */* ]] && offence "$f:$line: $text ($dir uses only the standard library)" ;;
        *) offence "$f:$line: $text ($dir includes only $dir)" ;;
      esac
    done < <(grep -n '^[[:space:]]*#[[:space:]]*include' "$f")
  done
}

standard_only screen/
standard_only platform/text/

for f in app/*.h app/*.cpp convert/*.h convert/*.cpp; do
  [ -e "$f" ] || continue
  while IFS= read -r hit; do
    offence "$f:${hit%%:*}: ${hit#*:} (${f%%/*}/ reaches the system through platform/)"
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<(unistd\.h|sys/stat\.h|filesystem)>' "$f")
done

while IFS= read -r hit; do
  f=${hit%%:*}
  rest=${hit#*:}
  [[ "$f" == platform/fs/* && "$f" != platform/fs/tests/* ]] && continue
  offence "$f:${rest%%:*}: ${rest#*:} (the file layer's own helper)"
done < <(grep -rnE --include='*.h' --include='*.cpp' '^[[:space:]]*#[[:space:]]*include[[:space:]]*"platform/fs/descriptor\.h"' \
           app archive bench convert menus platform screen terminal testing windows 2>/dev/null)

exit $status
