#!/usr/bin/env bash
# Installs qrxlog_<version>_amd64.deb with apt-get in a clean Debian 12 chroot (debootstrap
# bookworm, minbase, plus man-db so that `man` is there to open the pages), runs the three
# programs and their manual pages there, then removes the package and purges it, checking what
# each step leaves. The pristine chroot is kept as a tarball under build/package-test, so that a
# second run only unpacks it. Needs root (debootstrap, chroot).
set -euo pipefail
cd "$(dirname "$0")/.."
top=$(pwd)
start=$SECONDS

version=$(dpkg-parsechangelog -l debian/changelog -S Version)
deb=qrxlog_${version}_amd64.deb
[ -f "$deb" ] || { echo "error: $deb is missing: run ./build.sh package first" >&2; exit 1; }

# The mirror this machine installs from: the first one that serves bookworm, in the one-line
# format of sources.list or the deb822 format of sources.list.d/*.sources.
bookworm_mirror() {
  local files=(/etc/apt/sources.list /etc/apt/sources.list.d/*.list /etc/apt/sources.list.d/*.sources)
  local f uri
  for f in "${files[@]}"; do
    [ -f "$f" ] || continue
    case $f in
      *.sources)
        uri=$(awk 'BEGIN { RS = ""; FS = "\n" }
          { u = ""; s = ""; t = ""
            for (i = 1; i <= NF; i++) {
              if ($i ~ /^#/) continue
              if ($i ~ /^URIs:/) { u = $i; sub(/^URIs:[ \t]*/, "", u); sub(/[ \t].*/, "", u) }
              if ($i ~ /^Suites:/) s = " " substr($i, 8) " "
              if ($i ~ /^Types:/) t = $i
            }
            if (t ~ /[ \t]deb([ \t]|$)/ && s ~ /[ \t]bookworm[ \t]/ && u != "") { print u; exit } }' "$f") ;;
      *)
        uri=$(awk '$1 == "deb" { i = 2; if ($i ~ /^\[/) { while ($i !~ /\]$/) i++; i++ }
                                 if ($(i + 1) == "bookworm") { print $i; exit } }' "$f") ;;
    esac
    [ -n "$uri" ] && { echo "$uri"; return; }
  done
  echo "http://deb.debian.org/debian"
}

cache_dir=build/package-test
pristine=$cache_dir/bookworm-minbase-man-db.tar
mkdir -p "$cache_dir"
if [ ! -f "$pristine" ]; then
  mirror=$(bookworm_mirror)
  echo "debootstrap bookworm (minbase, man-db) from $mirror"
  fresh=$(mktemp -d "$cache_dir/debootstrap.XXXXXX")
  if ! debootstrap --variant=minbase --include=man-db bookworm "$fresh" "$mirror" \
      >"$cache_dir/debootstrap.log" 2>&1; then
    tail -n 20 "$cache_dir/debootstrap.log" >&2
    rm -rf --one-file-system "$fresh"
    echo "error: debootstrap failed; its log is $cache_dir/debootstrap.log" >&2
    exit 1
  fi
  rm -rf "$fresh"/var/cache/apt/archives/*.deb
  tar -C "$fresh" -cf "$pristine.part" .
  mv "$pristine.part" "$pristine"
  rm -rf --one-file-system "$fresh"
fi

root=$(mktemp -d "$top/$cache_dir/root.XXXXXX")
trap 'umount "$root/proc" 2>/dev/null || true; rm -rf --one-file-system "$root"' EXIT
tar -C "$root" -xf "$pristine"
# Every file the programs open is opened again through /proc/self/fd, as on any running system.
mount -t proc proc "$root/proc"
chmod 755 "$root"  # the chroot's /, made by mktemp as 0700: apt's unprivileged downloader enters it
cp /etc/resolv.conf "$root/etc/resolv.conf"
cp "$deb" "$root/tmp/$deb"

# A command in the chroot, with a clean environment.
in_root() {
  chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive /bin/sh -ec "$1"
}
fail() {
  echo "FAIL: $*" >&2
  exit 1
}
check() {
  local what=$1 script=$2
  if in_root "$script" >"$root/tmp/check.out" 2>&1; then
    echo "ok: $what"
  else
    cat "$root/tmp/check.out" >&2
    fail "$what"
  fi
}

in_root 'apt-get update -qq' >/dev/null
check "apt-get install ./$deb" "cd /tmp && apt-get install -y -q ./$deb"

check "qrxsim --help" 'qrxsim --help | grep -q "^usage: qrxsim "'
check "qrxreport --help" 'qrxreport --help | grep -q "^usage: qrxreport "'
check "qrxlog --help" 'qrxlog --help | grep -q "^usage: qrxlog "'
check "qrxlog --version" "test \"\$(qrxlog --version)\" = \"qrxlog $version\""
for page in qrxlog qrxsim qrxreport; do
  # The page's own NAME line, formatted by man from the installed file.
  check "man $page" "man -w $page | grep -qx /usr/share/man/man1/$page.1.gz &&
                     MANWIDTH=80 man $page | grep -Eq '^ *$page +- [a-z]'"
done
# The screen messages, the Cyrillic prompt's letters included, as man shows them.
check "man qrxlog: MESSAGES" \
  'MANWIDTH=80 man qrxlog > /tmp/qrxlog.man && grep -qx MESSAGES /tmp/qrxlog.man &&
   grep -qF "ТЕСТ ABORT   ВЫХОД - <ESC>" /tmp/qrxlog.man'
check "a qrxsim run that qrxreport finds sound" \
  'mkdir -p /tmp/run/defects && cd /tmp/run &&
   qrxsim --headless --keys esc,esc,esc,esc --screen screen.txt 2>/dev/null && qrxreport &&
   grep -q "^  \"exit_status\": 0,$" defects/qrxlog-run.json'
check "the run record's format and schema in /usr/share/doc/qrxlog" \
  'zcat /usr/share/doc/qrxlog/qrxlog-run.md.gz | grep -q "^# The run record" &&
   zcat /usr/share/doc/qrxlog/qrxlog-run.schema.json.gz | grep -q "\"format_version\": {\"const\": 1}"'
check "the technician's guide in /usr/share/doc/qrxlog" \
  'zcat /usr/share/doc/qrxlog/guide.md.gz | grep -qx "### Screen messages"'
check "/etc/qrxlog holds the example and no active PCI_CONF.ADR" \
  'test -f /etc/qrxlog/PCI_CONF.ADR.example &&
   if ls /etc/qrxlog | grep -ixF pci_conf.adr; then exit 1; fi &&
   dpkg-query -W -f="\${Conffiles}\n" qrxlog | grep -q "^ /etc/qrxlog/PCI_CONF.ADR.example "'

# The operator's own file, made as the technician's guide says: neither remove nor purge may
# touch it.
in_root 'cp /etc/qrxlog/PCI_CONF.ADR.example /etc/qrxlog/PCI_CONF.ADR'
check "apt-get remove" 'apt-get remove -y -q qrxlog'
check "after remove: programs, pages, guide, record format gone, the example kept as a conffile" \
  'for p in qrxlog qrxsim qrxreport; do
     if command -v $p || test -e /usr/share/man/man1/$p.1.gz; then exit 1; fi
   done
   test ! -e /usr/share/doc/qrxlog/qrxlog-run.md.gz &&
   test ! -e /usr/share/doc/qrxlog/guide.md.gz &&
   test "$(dpkg-query -W -f="\${db:Status-Abbrev}" qrxlog)" = "rc " &&
   test -f /etc/qrxlog/PCI_CONF.ADR.example && test -f /etc/qrxlog/PCI_CONF.ADR'
check "apt-get purge" 'apt-get purge -y -q qrxlog'
check "after purge: the example gone, the operator's PCI_CONF.ADR kept, no trace in dpkg" \
  'test ! -e /etc/qrxlog/PCI_CONF.ADR.example && test -f /etc/qrxlog/PCI_CONF.ADR &&
   if dpkg-query -W qrxlog; then exit 1; fi'

echo "package test passed in $((SECONDS - start)) s"
