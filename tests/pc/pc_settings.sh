# Settings shared by tests/pc/run.sh and tests/pc/check.sh (sourced).
PC_MODEL="QRX QEMU LOG DRIVE"   # the same as pc_drive.h
PC_SERIAL="QEMU-LOG-0001"
PC_RECORDS=300
PC_RTC_BASE=2026-05-04T09:30:00
PC_DRIVE_SECONDS=170
# The readerr run's log: its header counts PC_SHORT_RECORDS records, its disk ends
# PC_SHORT_MISSING sectors short of them, so that the reads of the last records fail.
PC_SHORT_RECORDS=20
PC_SHORT_MISSING=2
PC_FIRST_RECORD_LBA=2  # sector 1 holds the log's header, record i is in sector i + 2
# The ctrlcrecords run's log: its read-out lasts well beyond the Ctrl+C pressed as it starts.
# A record takes 1 ms at least (the wait between command and data), about 2 ms under TCG: its
# 5000 records last 5 s at least, 9.6 s measured, against the 0.1 s that Ctrl+C takes to land.
PC_MANY_RECORDS=5000
