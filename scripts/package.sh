#!/usr/bin/env bash
# Builds the Debian package from a copy of the source tree (so that the tree
# and builds beside it stay as they are), checks what it installs, runs the
# package's own test on the unpacked package, and runs lintian, which must
# report no error and no warning.
# Usage: scripts/package.sh [OUTDIR]   (default build-deb/; the .deb, the
# source package (.dsc and tarball), .changes, .buildinfo and lintian's
# report end up there). DEB_BUILD_OPTIONS is passed
# on: nocheck leaves the tests out of the build.
set -euo pipefail
cd "$(dirname "$0")/.."
src=$PWD
out=${1:-$src/build-deb}
mkdir -p "$out"
out=$(cd "$out" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/portivo-package-XXXXXX")
trap 'rm -rf -- "$work"' EXIT

fail() { echo "package.sh: $*" >&2; exit 1; }
for tool in dpkg-buildpackage dh lintian; do
  command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh --tests"
done

# The copy: the files git knows (tracked or new, not ignored), or the tree
# without its build directories where there is no git.
tree=$work/portivo
mkdir "$tree"
if git -C "$src" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git -C "$src" ls-files -z -co --exclude-standard |
    while IFS= read -r -d '' f; do if [[ -e $f || -L $f ]]; then printf '%s\0' "$f"; fi; done |
    tar -C "$src" --null -T - -cf - | tar -C "$tree" -xf -
else
  tar -C "$src" --exclude='./build*' --exclude=./demo --exclude=./obj-* -cf - . | tar -C "$tree" -xf -
fi

version=$(sed -n 's/^project(portivo VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ -n $version ]] || fail "no version in CMakeLists.txt's project()"
changelog_version=$(cd "$tree" && dpkg-parsechangelog -S Version)
[[ $changelog_version == "$version" ]] ||
  fail "debian/changelog is at $changelog_version, CMakeLists.txt's project() at $version"

# At most eight jobs: the machine is shared with the tests running beside.
jobs=$(nproc)
((jobs <= 8)) || jobs=8
export DEB_BUILD_OPTIONS="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$jobs"
profiles=()
[[ " $DEB_BUILD_OPTIONS " == *" nocheck "* ]] && profiles=(-Pnocheck)
# As root (CI), the build and lintian run as nobody: a package builds without
# root, and its tests must pass so too.
builder=(env)
if (($(id -u) == 0)) && id nobody >/dev/null 2>&1; then
  mkdir "$work/home"
  chown -R nobody: "$work"
  # Unless TMPDIR lies where nobody cannot reach.
  if runuser -u nobody -- test -w "$work/home"; then
    builder=(runuser -u nobody -- env HOME="$work/home")
  fi
fi
# Source and binary: lintian checks both.
echo "Building portivo $version with dpkg-buildpackage -us -uc${profiles:+ ${profiles[*]}}" \
  "as $("${builder[@]}" id -un) (log: $out/build.log)"
if ! (cd "$tree" && "${builder[@]}" PATH="$PATH" DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS" \
      dpkg-buildpackage -us -uc "${profiles[@]}") > "$out/build.log" 2>&1; then
  tail -n 60 "$out/build.log" >&2
  fail "dpkg-buildpackage failed"
fi

arch=$(dpkg --print-architecture)
deb=$work/portivo_${version}_$arch.deb
changes=$work/portivo_${version}_$arch.changes
dsc=$work/portivo_${version}.dsc
[[ -f $deb && -f $changes && -f $dsc ]] || fail "no $(basename "$deb"), $(basename "$dsc") or $(basename "$changes")"
grep -q " $(basename "$dsc")\$" "$changes" || fail "$(basename "$changes") does not name the source package"
# The .changes names the debug symbols' package and the source's tarball
# too: copy all it lists.
cp "$work"/*.deb "$changes" "$dsc" "$work"/portivo_"${version}".tar.* "$work"/portivo_"${version}"_"$arch".buildinfo \
  "$out"/

# What the package installs.
dpkg-deb -c "$deb" > "$work/contents"
for path in ./usr/bin/portivo ./usr/share/man/man1/portivo.1.gz ./usr/share/doc/portivo/examples/portivo.cfg \
            ./usr/share/bash-completion/completions/portivo ./usr/share/doc/portivo/copyright; do
  grep -q " $path\$" "$work/contents" || fail "the package does not install $path"
done
[[ $(dpkg-deb -f "$deb" Version) == "$version" ]] || fail "the package's version is not $version"

# The package's own test (debian/tests) on the unpacked package.
dpkg-deb -x "$deb" "$work/root"
[[ $("$work/root/usr/bin/portivo" --version | head -n 1) == "portivo $version" ]] ||
  fail "the packaged portivo does not say version $version"
mkdir "$work/autopkgtest"
if ! AUTOPKGTEST_TMP=$work/autopkgtest PATH=$work/root/usr/bin:$PATH sh "$tree/debian/tests/convert" \
     > "$out/autopkgtest.log" 2>&1; then
  cat "$out/autopkgtest.log" >&2
  fail "debian/tests/convert failed on the package"
fi

# lintian, on the source package and the binary ones the .changes names:
# informational tags are shown, errors and warnings fail.
echo "lintian -I $(basename "$changes") (source and binary):"
status=0
# Its TMPDIR is ours: lintian leaves files of its own there.
mkdir "$work/lintian-tmp"
[[ ${builder[0]} == env ]] || chown nobody: "$work/lintian-tmp"
"${builder[@]}" TMPDIR="$work/lintian-tmp" lintian -I --fail-on error,warning "$changes" > "$out/lintian.log" 2>&1 ||
  status=$?
cat "$out/lintian.log"
((status == 0)) || fail "lintian reports errors or warnings"
echo "Built $out/$(basename "$deb") and $(basename "$dsc"); lintian reports no error and no warning."
