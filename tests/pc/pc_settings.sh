# Settings shared by tests/pc/run.sh and tests/pc/check.sh (sourced).
PC_MODEL="QRX QEMU LOG DRIVE"   # the same as pc_drive.h
PC_SERIAL="QEMU-LOG-0001"
PC_RECORDS=300
PC_RTC_BASE=2026-05-04T09:30:00
PC_DRIVE_SECONDS=170
