#!/usr/bin/env bash
# Builds qrxlog_<version>_amd64.deb with Debian's own tools (debian/), checks it with lintian and
# leaves it in the top directory. The build runs in a copy of the source tree under
# build/package, since dpkg-buildpackage writes its build tree into the source and its results
# beside it.
set -euo pipefail
cd "$(dirname "$0")/.."

# One version for the program and the package: CMake's project version, which --version shows,
# must be the version of the newest changelog entry and the one the manual pages name.
cmake_version=$(sed -n 's/^project(qrxlog VERSION \([0-9.]*\) .*/\1/p' CMakeLists.txt)
version=$(dpkg-parsechangelog -l debian/changelog -S Version)
if [ "$cmake_version" != "$version" ]; then
  echo "error: CMakeLists.txt says version $cmake_version, debian/changelog $version" >&2
  exit 1
fi
for page in docs/*.1; do
  if ! head -n 1 "$page" | grep -qF "\"qrxlog $version\""; then
    echo "error: $page does not name qrxlog $version in its .TH line" >&2
    exit 1
  fi
done
deb=qrxlog_${version}_amd64.deb

stage=build/package
rm -rf "$stage"
mkdir -p "$stage/qrxlog-$version"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # The tracked and the new files, as they are in the working tree, without what git ignores.
  git ls-files -z --cached --others --exclude-standard |
    while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
    tar --null -T - -cf - | tar -xf - -C "$stage/qrxlog-$version"
else
  tar --exclude=./.git --exclude=./build --exclude=./scratch --exclude='./qrxlog_*' -cf - . |
    tar -xf - -C "$stage/qrxlog-$version"
fi

log=$stage/dpkg-buildpackage.log
echo "Building $deb (log: $log)"
if ! (cd "$stage/qrxlog-$version" && dpkg-buildpackage -b -us -uc) >"$log" 2>&1; then
  tail -n 40 "$log" >&2
  echo "error: dpkg-buildpackage failed; the whole log is $log" >&2
  exit 1
fi

echo "lintian $deb:"
lintian --fail-on error,warning --info "$stage/$deb"
cp "$stage/$deb" "$deb"
echo "Built $(pwd)/$deb"
