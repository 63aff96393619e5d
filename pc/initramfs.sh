#!/usr/bin/env bash
# Builds an initramfs (gzip'd newc cpio) for the guest kernel of pc/kernel.sh.
#
#   pc/initramfs.sh -o OUT.cpio.gz --init SCRIPT [options]
#     -o, --output FILE     where the archive goes
#     --init SCRIPT         becomes /init (a shell script: /bin/sh is busybox)
#     --bin PATH[:DEST]     an executable, at DEST (default /bin/<name>), with every shared
#                           library ldd names for it at the library's own path
#     --add SRC:DEST        a file or a directory, copied to DEST
#     --module NAME         a kernel module and the modules it depends on (modules.dep of the
#                           kernel tree), with a modules.dep of just these, so that the guest's
#                           `modprobe NAME` loads them in order
#     --terminfo NAME       one more terminfo entry besides linux (repeatable)
#     --kernel DIR          the tree of pc/kernel.sh (default build/pc/kernel)
#
# Always in it: busybox (static) with a link for each applet, terminfo for TERM=linux and the
# C.utf8 locale. No gconv module: qrxlog shows code page 866 from a table of its own and ncurses
# writes UTF-8 itself. Paths of SRC are relative to the current directory. Runs without root:
# device nodes come from devtmpfs, which the init script mounts.
set -euo pipefail
usage() { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
top=$(cd "$(dirname "$0")/.." && pwd)

out= init= kernel=$top/build/pc/kernel
bins=() adds=() modules=() terminfos=(linux)
while [ $# -gt 0 ]; do
  [ $# -ge 2 ] || usage
  case $1 in
    -o | --output) out=$2 ;;
    --init) init=$2 ;;
    --bin) bins+=("$2") ;;
    --add) adds+=("$2") ;;
    --module) modules+=("$2") ;;
    --terminfo) terminfos+=("$2") ;;
    --kernel) kernel=$2 ;;
    *) usage ;;
  esac
  shift 2
done
[ -n "$out" ] && [ -n "$init" ] || usage

fail() { echo "initramfs: $*" >&2; exit 1; }
root=$(mktemp -d "${TMPDIR:-/tmp}/qrx-initramfs.XXXXXX")
trap 'rm -rf "$root"' EXIT

# Copies SRC to DEST inside the tree, making the directories on the way.
put() {
  mkdir -p "$root$(dirname "$2")"
  cp -a -L "$1" "$root$2"
}

# Every library the dynamic loader will map for an executable (none for a static one).
libraries_of() {
  ldd "$1" 2>/dev/null | sed -n 's/.*=> \(\/[^ ]*\) (.*/\1/p; s/^[[:space:]]*\(\/[^ ]*\) (.*/\1/p' || true
}

mkdir -p "$root"/{bin,sbin,usr/bin,usr/sbin,dev,proc,sys,run,tmp,etc,root}
chmod 1777 "$root/tmp"

busybox=/bin/busybox
ldd "$busybox" >/dev/null 2>&1 && fail "$busybox is not the static one (package busybox-static)"
put "$busybox" /bin/busybox
for applet in $("$busybox" --list-full); do
  [ -e "$root/$applet" ] || ln -s /bin/busybox "$root/$applet"
done

put "$init" /init
chmod 755 "$root/init"

for spec in "${bins[@]}"; do
  src=${spec%%:*}
  dest=/bin/$(basename "$src")
  [ "$spec" = "$src" ] || dest=${spec#*:}
  [ -x "$src" ] || fail "no executable $src"
  rm -f "$root$dest"
  put "$src" "$dest"
  for lib in $(libraries_of "$src"); do
    [ -e "$root$lib" ] || put "$lib" "$lib"
  done
done

for spec in "${adds[@]}"; do
  [ "$spec" != "${spec#*:}" ] || fail "--add wants SRC:DEST, not $spec"
  [ -e "${spec%%:*}" ] || fail "no file ${spec%%:*}"
  put "${spec%%:*}" "${spec#*:}"
done

for name in "${terminfos[@]}"; do
  entry=
  for dir in /usr/share/terminfo /lib/terminfo; do
    [ ! -e "$dir/${name:0:1}/$name" ] || entry=$dir/${name:0:1}/$name
  done
  [ -n "$entry" ] || fail "no terminfo entry $name"
  put "$entry" "/lib/terminfo/${name:0:1}/$name"
done

put /usr/lib/locale/C.utf8 /usr/lib/locale/C.utf8

if [ ${#modules[@]} -gt 0 ]; then
  version=$(cat "$kernel/version")
  tree=$kernel/modules/lib/modules/$version
  [ -s "$tree/modules.dep" ] || fail "no modules.dep in $tree (run pc/kernel.sh)"
  # The module's own line of modules.dep: "path/NAME.ko: dependency.ko ...". Dashes and
  # underscores are the same character in module names.
  dep_line() {
    local pattern=${1//[-_]/[-_]}
    grep -E "(^|/)${pattern}\.ko(\.[a-z]+)?:" "$tree/modules.dep" | head -1 || true
  }
  wanted=()
  for name in "${modules[@]}"; do
    line=$(dep_line "$name")
    if [ -z "$line" ]; then
      # Built into the kernel: nothing to load.
      grep -qE "/${name//[-_]/[-_]}\.ko" "$tree/modules.builtin" && continue
      fail "no module $name in $version"
    fi
    for path in ${line/:/}; do wanted+=("$path"); done
  done
  mkdir -p "$root/lib/modules/$version"
  for path in $(printf '%s\n' "${wanted[@]}" | sort -u); do
    put "$tree/$path" "/lib/modules/$version/$path"
    grep "^$path:" "$tree/modules.dep" >> "$root/lib/modules/$version/modules.dep"
  done
  for f in modules.builtin modules.order; do
    [ -e "$tree/$f" ] && put "$tree/$f" "/lib/modules/$version/$f"
  done
fi

mkdir -p "$(dirname "$out")"
(cd "$root" && find . -mindepth 1 | LC_ALL=C sort | cpio -o -H newc --quiet --reproducible) |
  gzip -n -6 > "$out.tmp"
mv "$out.tmp" "$out"
