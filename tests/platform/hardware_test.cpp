/*
 * Calls the hardware, console, keyboard and clock services and checks their effect on the
 * simulated machine behind them. A test prepares its machine with PCI functions, keys or a fixed
 * date, installs it, and then uses the same free functions as the program. Time is virtual, so
 * long delays cost nothing, and running out of keys ends in an exception instead of a wait.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <map>

#include "platform/screen.h"
#include "platform/services.h"
#include "tests/support/test_backend.h"

namespace {

using test_support::BareMachine;

// A PCI function with a plain 64-byte header.
class FakeFunction : public sim::PciFunction {
 public:
  FakeFunction(uint16_t vendor, uint16_t device) : vendor_(vendor), device_(device) {}
  uint16_t vendor_id() const override { return vendor_; }
  uint16_t device_id() const override { return device_; }
  // The two ID registers come from the constructor, even after a write to them. Any other register
  // gives the last word written, or 0 if there was none, because the map creates missing entries
  // as zero.
  bool read_config(uint16_t reg, uint16_t* value) override {
    if (reg == 0x00)
      *value = vendor_;
    else if (reg == 0x02)
      *value = device_;
    else
      *value = words_[reg];
    return true;
  }
  bool write_config(uint16_t reg, uint16_t value) override {
    words_[reg] = value;
    return true;
  }

 private:
  uint16_t vendor_;
  uint16_t device_;
  std::map<uint16_t, uint16_t> words_;
};

TEST(Pci, InstancesAreCountedInEnumerationOrderOverBothIds) {
  BareMachine m;
  FakeFunction card_a(0x8086, 0x0003), other(0x8086, 0x0004), card_b(0x8086, 0x0003);
  m.pci.attach(&card_a);
  m.pci.attach(&other);
  m.pci.attach(&card_b);
  m.install();
  // Written straight to the card, past the services, so that reading it back as instance 1 proves
  // which card that index selects. The card between the two has another device ID and is not
  // counted.
  card_b.write_config(0x10, 0xB0B0);
  // The services take the device ID before the vendor ID, the reverse of the FakeFunction
  // constructor.
  EXPECT_EQ(hw_pci_find_device(0x0003, 0x8086, 0), pci_code::kSuccess);
  EXPECT_EQ(hw_pci_find_device(0x0003, 0x8086, 1), pci_code::kSuccess);
  EXPECT_EQ(hw_pci_find_device(0x0003, 0x8086, 2), pci_code::kDeviceNotFound)
      << "one past the last instance";
  EXPECT_EQ(hw_pci_read_config_word(0x0003, 0x8086, 1, 0x10), pci_code::kSuccess);
  EXPECT_EQ(pci_last_word, 0xB0B0);
  EXPECT_EQ(hw_pci_read_config_word(0x0004, 0x8086, 0, 0x02), pci_code::kSuccess);
  EXPECT_EQ(pci_last_word, 0x0004);
}

TEST(Pci, AnAbsentDeviceGivesTheFindsCodeAndTouchesNothing) {
  BareMachine m;
  FakeFunction card(0x8086, 0x0003);
  m.pci.attach(&card);
  m.install();
  // A marker value: a failed read must leave the last word as it was, not clear it.
  pci_last_word = 0x5555;
  EXPECT_EQ(hw_pci_read_config_word(0x0003, 0x8086, 1, 0x10), pci_code::kDeviceNotFound);
  EXPECT_EQ(pci_last_word, 0x5555);
  // Only the vendor differs from the attached card, so a search by device ID alone would write to
  // it, and the read below would give 0x01E8 instead of 0.
  EXPECT_EQ(hw_pci_write_config_word(0x0003, 0x1234, 0, 0x10, 0x01E8), pci_code::kDeviceNotFound);
  EXPECT_EQ(hw_pci_read_config_word(0x0003, 0x8086, 0, 0x10), pci_code::kSuccess);
  EXPECT_EQ(pci_last_word, 0) << "the write to the absent device reached nothing";
}

TEST(Pci, RegistersOutsideTheHeaderOrOddAreRefused) {
  BareMachine m;
  FakeFunction card(0x8086, 0x0003);
  m.pci.attach(&card);
  m.install();
  // 0x11 is inside the header but odd, 0x40 is even but the first offset past the 64 bytes, and
  // 0x101 breaks both rules.
  EXPECT_EQ(hw_pci_read_config_word(0x0003, 0x8086, 0, 0x11), pci_code::kBadRegister);
  EXPECT_EQ(hw_pci_read_config_word(0x0003, 0x8086, 0, 0x40), pci_code::kBadRegister);
  EXPECT_EQ(hw_pci_write_config_word(0x0003, 0x8086, 0, 0x101, 1), pci_code::kBadRegister);
}

TEST(Delay, CountsAreUnsignedAndAdvanceVirtualTime) {
  BareMachine m;
  m.install();
  // 41000 does not fit a signed 16-bit int and would turn negative there. The second delay is the
  // largest count and adds 65.535 s to the 41 s, giving 106.535 s.
  hw_delay_ms(41000);
  EXPECT_EQ(m.clock.now_ns(), 41'000'000'000u);
  hw_delay_ms(65535);
  EXPECT_EQ(m.clock.now_ns(), 106'535'000'000u);
}

TEST(Ports, AnUnclaimedPortFloatsAndEveryAccessIsTracedAndCosted) {
  BareMachine m;
  m.bus.set_tracing(true);
  m.install();
  // With no device claiming the ports, reads give all ones in their width, and the write is still
  // recorded. The 16-bit read is one access in the trace and costs the same time as an 8-bit one.
  EXPECT_EQ(hw_in8(0x1EF), 0xFF);
  hw_out8(0x1EE, 0x10);
  EXPECT_EQ(hw_in16(0x1E8), 0xFFFF);
  using D = sim::PortAccess::Dir;
  const std::vector<sim::PortAccess> expected = {
      {D::kRead, 8, 0x1EF, 0xFF}, {D::kWrite, 8, 0x1EE, 0x10}, {D::kRead, 16, 0x1E8, 0xFFFF}};
  EXPECT_EQ(m.bus.trace(), expected);
  EXPECT_EQ(m.clock.now_ns(), 3 * sim::VirtualClock::kPortAccessNs);
}

TEST(Console, PrintGotoAndClearReachTheScreen) {
  BareMachine m;
  m.install();
  con_goto(40, 1);
  // The result counts the characters printed: 13 of fixed text and 4 for the padded number. The
  // cursor therefore moves from column 40 to 57, where the x lands after the goto to row 30 is
  // ignored.
  EXPECT_EQ(con_print("R PCI_BAR:  :%4X", 0x1E9), 17);
  EXPECT_EQ(platform::screen().text(40, 1, 17), "R PCI_BAR:  : 1E9");
  con_goto(0, 30);
  con_print("x");
  EXPECT_EQ(platform::screen().text(57, 1, 1), "x") << "the bad goto left the cursor";
  con_clear();
  EXPECT_EQ(platform::screen().row_text(1), std::string(80, ' '));
}

TEST(Keyboard, ScriptedKeysThenAHaltInsteadOfAHang) {
  BareMachine m;
  std::string error;
  // Four names give five reads, since f1 is delivered as 0 followed by its scan code.
  ASSERT_TRUE(m.keys.load("a,esc,f1,space", &error)) << error;
  m.install();
  EXPECT_EQ(con_get_key(), 'a');
  EXPECT_EQ(con_get_key(), 27);
  EXPECT_EQ(con_get_key(), 0) << "extended key";
  EXPECT_EQ(con_get_key(), 0x3B) << "its scan code";
  EXPECT_EQ(con_get_key(), ' ');
  try {
    con_get_key();
    FAIL() << "no key was left";
  } catch (const sim::Halt& halt) {
    EXPECT_EQ(halt.status, sim::kExitNoKeys);
    EXPECT_FALSE(halt.reason.empty());
  }
}

TEST(Keyboard, BadKeyNamesAreRefused) {
  sim::ScriptedKeyboard keys;
  std::string error;
  EXPECT_FALSE(keys.load("esc,bogus", &error));
  EXPECT_NE(error.find("bogus"), std::string::npos);
  EXPECT_FALSE(keys.load("f11", &error));
  // The esc in the first list was valid, yet it is not queued: a list is taken whole or not at
  // all.
  EXPECT_EQ(keys.remaining(), 0u) << "nothing of a bad list is taken";
}

TEST(Clock, DateAndTimeComeFromTheBackend) {
  BareMachine m;
  platform::CalendarTime fixed;
  fixed.year = 2004;
  fixed.month = 2;
  fixed.day = 3;
  fixed.hour = 9;
  fixed.minute = 5;
  fixed.second = 7;
  // The six values all differ, so two fields exchanged on the way to the date or time structure
  // would be noticed.
  m.clock.set_calendar(fixed);
  m.install();
  DosDate d;
  DosTime t;
  sys_get_date(&d);
  sys_get_time(&t);
  EXPECT_EQ(d.year, 2004);
  EXPECT_EQ(d.month, 2);
  EXPECT_EQ(d.day, 3);
  EXPECT_EQ(t.hour, 9);
  EXPECT_EQ(t.minute, 5);
  EXPECT_EQ(t.second, 7);
}

}  // namespace

namespace {

TEST(Keyboard, OnlyEscEndsTheEscWaitAndAScanCodeOf27IsNoEsc) {
  test_support::BareMachine m;
  // x, then Alt+] (0 and scan code 27), then <ESC>, then a key that must stay unread.
  for (int code : {int{'x'}, 0, 27, 27, int{'y'}}) m.keys.push(static_cast<uint16_t>(code));
  m.install();
  con_wait_for_esc();
  // Of the five codes, the wait takes the x, the pair 0 and 27, and the real 27. Had it taken the
  // scan code for <ESC>, two codes would be left.
  EXPECT_EQ(m.keys.remaining(), 1u);
  EXPECT_EQ(con_get_key(), 'y');
}

}  // namespace
