"""Faults put into the program on purpose, one at a time, each a plausible slip of its author:
which whole qrxsim runs notice it. Each entry: a name, the file under src/, the text there and the
text that replaces it (exactly once), and why a real device would notice it (or None when no device
can: such faults are for the file checks and unit tests, not the simulator)."""

MUTATIONS = [
    # The card: PCI set-up, controller link, timer.
    ("pci-command-never-written", "card/pci_setup.cpp",
     "  write_word(index, pci_reg::kCommand, kPciCommandEnable);\n", "",
     "a PCI function decodes no I/O until its command register's I/O-space bit is set"),
    ("bar0-written-without-its-value", "card/pci_setup.cpp",
     "  write_word(index, pci_reg::kBar0Low, placement.bar0);\n", "",
     "the card stays at the BIOS's address, not where the program drives it"),
    ("no-settle-after-placement", "card/pci_setup.cpp",
     "  hw_delay_ms(kPlacementSettleMs);\n", "",
     None),
    ("line-init-byte-not-written", "card/pcb_control.cpp",
     "hw_out8(card_port(task_file::kLineInit), kLineInitByte);", "",
     "the board's lines stay as they were: its link does not start"),
    ("ctl-81-without-its-settle", "card/pcb_control.cpp",
     "hw_delay_ms(kCtl81SettleMs);", "",
     "the board needs its 200 ms after control byte 0x81"),
    ("link-bits-least-significant-first", "card/pcb_link.cpp",
     "for (int bit = kBitsPerByte - 1; bit >= 0; --bit) {",
     "for (int bit = 0; bit < kBitsPerByte; ++bit) {",
     "the board takes the bytes most significant bit first: another byte arrives"),
    ("link-no-wait-for-ack-low", "card/pcb_link.cpp",
     "    if (!wait_ack(0)) return 0;\n", "",
     "a bit presented before the board has taken the last one is lost"),
    ("status-read-without-waiting-for-ack", "card/pcb_link.cpp",
     "  wait_ack(tf::kAck);\n  const uint8_t status", "  const uint8_t status",
     "the board's status is not there before it raises the acknowledge"),
    # The count's bits 3 to 0 are a fraction of one timer unit (under 0.12 ms): every wait still
    # lasts within that of its length, and each wait on the drive is followed by a poll.
    ("timer-count-from-the-wrong-nibble", "card/card_timer.cpp",
     "(low >> kNibble)", "(low & 0x0F)",
     None),
    ("timer-read-without-the-hold", "card/card_timer.cpp",
     "  pcb_timer_hold(1);\n  pcb_select();", "  pcb_select();",
     "a count read while it runs can tear between its bytes"),
    ("timer-count-bytes-out-of-order", "card/card_timer.cpp",
     "  const uint32_t low = read_count_byte(task_file::kCountBits3to0);\n"
     "  const uint32_t mid_low = read_count_byte(task_file::kCountBits11to4);\n",
     "  const uint32_t mid_low = read_count_byte(task_file::kCountBits11to4);\n"
     "  const uint32_t low = read_count_byte(task_file::kCountBits3to0);\n",
     "a board whose hold latches only the read-out gives the count's bytes in one order"),
    ("timer-never-restarted", "card/card_timer.cpp",
     "  pcb_timer_clear();\n  pcb_timer_hold(0);\n", "  pcb_timer_hold(0);\n",
     "a wait that does not restart the count ends at once"),
    ("load-frame-address-bytes-swapped", "card/controller_load.cpp",
     "      static_cast<uint16_t>(shifted >> kBitsPerByte),\n      static_cast<uint16_t>(shifted & kByteMask),",
     "      static_cast<uint16_t>(shifted & kByteMask),\n      static_cast<uint16_t>(shifted >> kBitsPerByte),",
     "the board is loaded at another address"),
    ("no-wait-after-the-first-reply", "card/controller_load.cpp",
     "  hw_delay_ms(pcb_load_frame::kAfterFirstReplyMs);\n", "",
     "the board is polled before it has begun its load"),
    # The drive layer.
    ("command-without-busy-wait", "ata/ata_command.cpp",
     "  run_facts.drive_condition = DriveCondition{};\n  ata_wait_not_busy();",
     "  run_facts.drive_condition = DriveCondition{};",
     "a command written while the drive is busy is lost"),
    # The status read then comes one port access (1 us on this card's bus) after the command's
    # write, when ATA's 400 ns for raising BSY are over.
    ("no-timer-wait-after-the-command", "ata/ata_command.cpp",
     "  card_timer_wait(ata_wait::kTimerUnits);\n", "",
     None),
    ("command-register-written-first", "ata/ata_command.cpp",
     "  hw_out8(card_port(tf::kErrorFeatures), features);",
     "  hw_out8(card_port(tf::kStatusCommand), command);\n  hw_out8(card_port(tf::kErrorFeatures), features);",
     "the drive starts the command on the registers it holds then"),
    # The program sees DRQ before each sector; a drive that has raised DRQ offers the whole sector
    # (ATA's PIO data-in protocol), so the wait before each word never waits.
    ("word-read-without-drq", "ata/ata_pio.cpp",
     "    if (!wait_word_ready()) return false;\n", "    if (false) return wait_word_ready();\n",
     None),
    ("no-busy-wait-after-each-sector", "ata/ata_pio.cpp",
     "      wait_not_busy_ms();\n", "      if (false) wait_not_busy_ms();\n",
     "after each sector the drive is busy until the next one is on offer or the command ends"),
    ("sector-a-word-short", "ata/ata_pio.cpp",
     "for (int word = 0; word < kSectorWords; ++word) {",
     "for (int word = 0; word < kSectorWords - 1; ++word) {",
     "the drive keeps offering its last word: the next command comes in the middle of a transfer"),
    # Every use of the board ends by selecting the drive again, with the same byte.
    ("drive-never-selected-first", "convert/log_convert.cpp",
     "  ata_select_drive();\n", "",
     None),
    # The conversion's commands.
    ("records-read-one-lba-early", "convert/log_records.cpp",
     "constexpr uint16_t kFirstRecordLba = 2;", "constexpr uint16_t kFirstRecordLba = 1;",
     None),
    ("reads-in-chs-not-lba", "convert/convert_constants.h",
     "constexpr uint8_t kDeviceLba = 0xE0;", "constexpr uint8_t kDeviceLba = 0xA0;",
     "in CHS addressing the same registers name another sector"),
    ("no-delay-before-the-transfer", "convert/convert_constants.h",
     "constexpr uint16_t kCommandToDataDelayMs = 1;", "constexpr uint16_t kCommandToDataDelayMs = 0;",
     None),
]
