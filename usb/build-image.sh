#!/usr/bin/env bash
# Builds the bootable USB stick image: a raw disk image to write to a stick with dd.
#
#   usb/build-image.sh QRXLOG QRXREPORT OUT.img      (the built qrxlog and qrxreport executables)
#
# The disk: an MBR with GRUB's boot sector, GRUB's BIOS core image in the gap before the first
# partition, and one FAT partition labelled QRXLOG (type 0x0C, active, so that every BIOS boots it
# and every operating system shows it) holding
#   EFI/BOOT/BOOTX64.EFI          GRUB for UEFI (the path firmware looks for on removable media)
#   boot/grub/grub.cfg            boots the kernel at once, no menu
#   boot/vmlinuz, boot/initrd.img Debian's kernel (pc/kernel.sh) and the initramfs (usb/init.sh)
#   PCI_CONF.ADR                  the card's configuration, the defaults: the operator edits it
#   GUIDE.TXT                     the technician's guide (docs/guide.md), with DOS line ends
#   defects/                      one subdirectory per run: its five files and qrxlog-run.json
#   qrxlog-runs.db                qrxreport's archive of every run (made by the first run)
# Everything comes from Debian's packages (grub-pc-bin, grub-efi-amd64-bin, mtools, dosfstools,
# fdisk, console-setup-linux, kbd, ncurses-bin, busybox-static) and needs no root, no loop device,
# no mount.
set -euo pipefail
[ $# -eq 3 ] || { sed -n '2,/^$/s/^# \{0,1\}//p' "$0" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
top=$(cd "$here/.." && pwd)
qrxlog=$1
qrxreport=$2
out=$3

readonly LABEL=QRXLOG
readonly SECTOR=512
# The partition starts at 1 MiB, as partitioning tools align it; GRUB's BIOS core image lives in
# the sectors before it.
readonly PART_START=2048
# Room for the kernel and initramfs (about 12 MiB) and for several hundred runs' files (about
# 60 KiB each).
readonly PART_MIB=48
# The console fonts with the Cyrillic letters, by the cells they draw (WIDTHxHEIGHT, the names
# usb/init.sh picks them by): VGA's own for text mode, Terminus for larger framebuffers.
readonly FONTS=(8x16:CyrSlav-VGA16 10x20:CyrSlav-Terminus20x10 11x22:CyrSlav-Terminus22x11
                12x24:CyrSlav-Terminus24x12 14x28:CyrSlav-Terminus28x14 16x32:CyrSlav-Terminus32x16)

# Kernel modules the stick needs, in the order its init loads them: the USB host controllers of any PC (the firmware's USB legacy
# support ends when their drivers take over, so the keyboard needs usbhid too), USB storage and
# disks, FAT with its code pages. No ATA driver is in the image, so none can claim the card's ports.
readonly MODULES=(xhci-pci ehci-pci ohci-pci uhci-hcd usb-storage uas sd_mod usbhid hid-generic
                  vfat nls_cp437 nls_iso8859-1)

# GRUB modules built into both core images: the partition table, FAT, the menu code that reads
# grub.cfg, the Linux loader.
readonly GRUB_MODULES=(part_msdos fat normal linux boot)
readonly GRUB_BIOS_MODULES=(biosdisk)
readonly GRUB_EFI_MODULES=(efi_gop efi_uga)
# GRUB finds its config on the first partition of the disk it was loaded from.
readonly GRUB_PREFIX='(,msdos1)/boot/grub'

# GRUB's MBR boot code takes the first 440 bytes; the disk signature and partition table follow.
readonly MBR_CODE_BYTES=440
# boot.img's two-byte jump at this offset skips the boot-drive check; grub-bios-setup replaces it
# with two NOPs for a hard disk, so that a BIOS passing a bad drive number still boots disk 0x80.
readonly MBR_DRIVE_CHECK_OFFSET=0x66

kernel=$top/build/pc/kernel
work=$(mktemp -d "${TMPDIR:-/tmp}/qrx-usb.XXXXXX")
trap 'rm -rf "$work"' EXIT

# 1. The initramfs: the stick's init and its JSON reader, qrxlog, qrxreport (with SQLite and
# ncurses' terminfo library) and tput for the screens after a run, setfont and its Cyrillic fonts,
# the modules.
font_args=()
for font in "${FONTS[@]}"; do
  cells=${font%%:*}
  zcat "/usr/share/consolefonts/${font#*:}.psf.gz" > "$work/console-$cells.psf"
  font_args+=(--add "$work/console-$cells.psf:/usr/share/consolefonts/console-$cells.psf")
done
module_args=()
for m in "${MODULES[@]}"; do module_args+=(--module "$m"); done
printf '%s\n' "${MODULES[@]}" > "$work/stick-modules"
"$top/pc/initramfs.sh" -o "$work/initrd.img" --init "$here/init.sh" \
  --bin "$qrxlog" --bin "$qrxreport" --bin "$(command -v tput)" --bin "$(command -v setfont)" \
  "${font_args[@]}" --add "$here/json-fields.awk:/usr/lib/qrxlog/json-fields.awk" \
  --add "$work/stick-modules:/etc/stick-modules" "${module_args[@]}"

# 2. The FAT partition, filled with mtools.
part=$work/part.img
rm -f "$part"
mkfs.vfat -C -n "$LABEL" "$part" $((PART_MIB * 1024)) >/dev/null
export MTOOLS_SKIP_CHECK=1
mmd -i "$part" ::EFI ::EFI/BOOT ::boot ::boot/grub ::defects
grub-mkimage -O x86_64-efi -p "$GRUB_PREFIX" -o "$work/BOOTX64.EFI" \
  "${GRUB_MODULES[@]}" "${GRUB_EFI_MODULES[@]}"
mcopy -i "$part" "$work/BOOTX64.EFI" ::EFI/BOOT/BOOTX64.EFI
mcopy -i "$part" "$here/grub.cfg" ::boot/grub/grub.cfg
mcopy -i "$part" "$kernel/vmlinuz" ::boot/vmlinuz
mcopy -i "$part" "$work/initrd.img" ::boot/initrd.img
mcopy -i "$part" "$here/PCI_CONF.ADR" ::PCI_CONF.ADR
sed 's/$/\r/' "$top/docs/guide.md" > "$work/GUIDE.TXT"
mcopy -i "$part" "$work/GUIDE.TXT" ::GUIDE.TXT

# 3. The disk: partition table, GRUB's boot sector and BIOS core image, then the partition.
disk=$work/disk.img
part_sectors=$(($(stat -c %s "$part") / SECTOR))
truncate -s $(((PART_START + part_sectors) * SECTOR)) "$disk"
echo "start=$PART_START, size=$part_sectors, type=c, bootable" |
  sfdisk --quiet --label dos "$disk" >/dev/null
grub-mkimage -O i386-pc -p "$GRUB_PREFIX" -o "$work/core.img" \
  "${GRUB_MODULES[@]}" "${GRUB_BIOS_MODULES[@]}"
core_sectors=$((($(stat -c %s "$work/core.img") + SECTOR - 1) / SECTOR))
[ $((1 + core_sectors)) -le $PART_START ] || { echo "usb: GRUB's core image does not fit" >&2; exit 1; }
# boot.img loads core.img from sector 1 and core.img the rest of itself from sector 2 on: the
# defaults grub-mkimage leaves in them, so no block list needs writing.
dd if=/usr/lib/grub/i386-pc/boot.img of="$disk" bs=1 count=$MBR_CODE_BYTES conv=notrunc status=none
printf '\x90\x90' | dd of="$disk" bs=1 seek=$((MBR_DRIVE_CHECK_OFFSET)) conv=notrunc status=none
dd if="$work/core.img" of="$disk" bs=$SECTOR seek=1 conv=notrunc status=none
dd if="$part" of="$disk" bs=$SECTOR seek=$PART_START conv=notrunc status=none

mkdir -p "$(dirname "$out")"
mv "$disk" "$out"
echo "usb: $out, $(($(stat -c %s "$out") / 1024 / 1024)) MiB (kernel $(($(stat -c %s "$kernel/vmlinuz") / 1024)) KiB, initramfs $(($(stat -c %s "$work/initrd.img") / 1024)) KiB)"
