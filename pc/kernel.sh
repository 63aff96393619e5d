#!/usr/bin/env bash
# The guest kernel for the QEMU PC and the USB image: Debian's own kernel package, nothing built.
#
#   pc/kernel.sh [-v]        (from anywhere; paths are relative to the project's top directory)
#
# Takes the package that linux-image-amd64 depends on (apt-get download, no root needed once the
# package lists are there), unpacks it with dpkg-deb and keeps, under build/pc/kernel/:
#   vmlinuz   the bzImage (/boot/vmlinuz-<version>)
#   vmlinux   the uncompressed ELF inside it: QEMU boots it through its PVH entry, without the
#             real-mode setup and the in-guest decompression (about 3 s to init under TCG, not 6)
#   version   the kernel release, e.g. 6.1.0-59-amd64
#   modules/lib/modules/<version>/   the package's whole module tree, with the modules.dep that
#             the package leaves to its maintainer script (made here with busybox's depmod)
# A second run finds these and does nothing (silently, unless -v). Needs dpkg-deb, xz and
# busybox, which the callers install (build.sh's pc packages).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
out=$top/build/pc/kernel
verbose=0
[ "${1:-}" = -v ] && verbose=1
say() { [ $verbose = 0 ] || echo "kernel: $*"; }

if [ -s "$out/vmlinuz" ] && [ -s "$out/vmlinux" ] && [ -s "$out/version" ] &&
  [ -d "$out/modules/lib/modules/$(cat "$out/version")" ]; then
  say "cached: $(cat "$out/version") in $out"
  exit 0
fi

# The versioned package the metapackage points at, e.g. linux-image-6.1.0-59-amd64.
image_package() {
  apt-cache depends linux-image-amd64 2>/dev/null |
    sed -n 's/^ *Depends: \(linux-image-[0-9][^ ]*\)$/\1/p' | head -1
}
pkg=$(image_package)
if [ -z "$pkg" ]; then
  # A fresh machine has no package lists yet.
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get -o DPkg::Lock::Timeout=600 update -qq
  pkg=$(image_package)
fi
[ -n "$pkg" ] || { echo "kernel: linux-image-amd64 names no kernel package" >&2; exit 1; }
version=${pkg#linux-image-}

work=$(mktemp -d "${TMPDIR:-/tmp}/qrx-kernel.XXXXXX")
trap 'rm -rf "$work" "$out.tmp"' EXIT
# apt hands the download to its unprivileged _apt user, who must be able to write here.
chmod 777 "$work"
say "downloading $pkg"
(cd "$work" && apt-get download -qq "$pkg")
deb=$(ls "$work"/*.deb)
mkdir "$work/root"
dpkg-deb -x "$deb" "$work/root"
[ -s "$work/root/boot/vmlinuz-$version" ] || { echo "kernel: $pkg holds no vmlinuz-$version" >&2; exit 1; }
[ -d "$work/root/lib/modules/$version" ] || { echo "kernel: $pkg holds no modules for $version" >&2; exit 1; }

rm -rf "$out" "$out.tmp"
mkdir -p "$out.tmp/modules/lib/modules"
cp "$work/root/boot/vmlinuz-$version" "$out.tmp/vmlinuz"
# The bzImage carries the kernel ELF as one xz stream after the setup code: unpack that stream.
offset=$(LC_ALL=C grep -obUaF $'\xfd7zXZ' "$out.tmp/vmlinuz" | head -1 | cut -d: -f1)
[ -n "$offset" ] || { echo "kernel: no xz stream in vmlinuz-$version" >&2; exit 1; }
# xz stops at the stream's end (the bzImage goes on): give it a file, not a pipe that would break.
tail -c +$((offset + 1)) "$out.tmp/vmlinuz" > "$work/payload"
xz -dc --single-stream < "$work/payload" > "$out.tmp/vmlinux"
head -c 4 "$out.tmp/vmlinux" | grep -q $'^\x7fELF' || { echo "kernel: unpacked vmlinux is no ELF" >&2; exit 1; }
mv "$work/root/lib/modules/$version" "$out.tmp/modules/lib/modules/"
busybox depmod -b "$out.tmp/modules" "$version"
echo "$version" > "$out.tmp/version"
mv "$out.tmp" "$out"
say "$version in $out"
