// qrxsim's options reach the fields they name. A run does not always tell two of them apart (a
// drive that never shows DRDY and one that never shows DSC fail the same reset), so a row of the
// option table that names the wrong field shows here.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "qrxsim/sim_options.h"
#include "sim/personalities.h"
#include "sim/core/virtual_clock.h"

namespace {

// The options in `arguments`, split at spaces; the test fails when they are refused.
SimRunOptions parsed(const std::string& arguments) {
  std::vector<std::string> words = {"qrxsim"};
  std::istringstream in(arguments);
  for (std::string word; in >> word;) words.push_back(word);
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  SimRunOptions options;
  std::string error;
  EXPECT_TRUE(parse_sim_options(static_cast<int>(argv.size()), argv.data(), &options, &error))
      << arguments << ": " << error;
  return options;
}

TEST(QrxsimOptions, EachSwitchSetsItsOwnFieldAndNoOther) {
  using IsSet = std::function<bool(const SimRunOptions&)>;
  const std::vector<std::pair<std::string, IsSet>> switches = {
      {"--headless", [](const SimRunOptions& o) { return o.headless; }},
      {"--help", [](const SimRunOptions& o) { return o.help; }},
      {"--realtime", [](const SimRunOptions& o) { return o.machine.realtime; }},
      {"--board-silent", [](const SimRunOptions& o) { return o.machine.board.silent; }},
      {"--board-ack-stuck", [](const SimRunOptions& o) { return o.machine.board.ack_stuck; }},
      {"--timer-stuck", [](const SimRunOptions& o) { return o.machine.board.timer_stuck; }},
      {"--drive-busy", [](const SimRunOptions& o) { return o.machine.drive.faults.stays_busy; }},
      {"--drive-not-ready",
       [](const SimRunOptions& o) { return o.machine.drive.faults.never_ready; }},
      {"--drive-no-seek",
       [](const SimRunOptions& o) { return o.machine.drive.faults.seek_incomplete; }},
      {"--drive-write-fault",
       [](const SimRunOptions& o) { return o.machine.drive.faults.write_fault; }},
      {"--drive-corrected",
       [](const SimRunOptions& o) { return o.machine.drive.faults.corrected_data; }},
      {"--drive-no-drq",
       [](const SimRunOptions& o) { return o.machine.drive.faults.no_drq_after_read; }},
      {"--drive-busy-after-sector",
       [](const SimRunOptions& o) { return o.machine.drive.faults.busy_after_words == 256u; }},
  };
  for (const auto& [name, unused] : switches) {
    const SimRunOptions options = parsed(name);
    for (const auto& [other, is_set] : switches) {
      EXPECT_EQ(is_set(options), other == name) << name << " and " << other;
    }
  }
}

// Each number as large as its option allows, so that a field narrower than the option's range
// would show, and the values otherwise unlike one another.
TEST(QrxsimOptions, ValuesReachTheirFieldsWhole) {
  const SimRunOptions o = parsed(
      "--cards 4 --board-first-reply 0xFF --board-load-polls 2147483647 --board-revision 0xFE "
      "--board-number 0xFD --board-address 0xFFFF --board-status 0x51 "
      "--board-command-reply 0x11 --board-command-status 0x40 --drive-busy-us 4294967295 "
      "--drive-capacity 0x0FFFFFFF --drive-status-stuck 0x58 --disk-full-after "
      "9223372036854775807 --drive-error-lba 0x0FFFFFFF:0x40 --drive-error-command 0xEC:4 "
      "--model M --serial S --screen s.txt --keys esc,f10 --date 9999-12-31 --time 23:58:57");
  const sim::MachineOptions& m = o.machine;
  EXPECT_EQ(m.cards, 4);
  EXPECT_EQ(m.board.load_first_reply, 0xFF);
  EXPECT_EQ(m.board.load_ms, (2147483647ull + 1) * 100) << "the load outlasts that many polls";
  EXPECT_EQ(m.board.revision, 0xFE);
  EXPECT_EQ(m.board.number, 0xFD);
  EXPECT_EQ(m.board.image_address, 0xFFFF);
  EXPECT_EQ(m.board.load_status, 0x51);
  EXPECT_EQ(m.board.command_reply, 0x11);
  EXPECT_EQ(m.board.command_status, 0x40);
  const sim::DriveTiming& t = m.drive.timing;
  for (uint32_t busy_us : {t.recalibrate_us, t.identify_us, t.first_sector_us}) {
    EXPECT_EQ(busy_us, 4294967295u);
  }
  EXPECT_EQ(m.drive.capacity_sectors, 0x0FFFFFFFu);
  EXPECT_EQ(m.drive.faults.stuck_status, 0x58);
  EXPECT_EQ(m.disk.full_after_bytes, 9223372036854775807);
  ASSERT_EQ(m.drive.faults.errors.size(), 2u);
  EXPECT_EQ(m.drive.faults.errors[0].lba, 0x0FFFFFFFu);
  EXPECT_FALSE(m.drive.faults.errors[0].command.has_value());
  EXPECT_EQ(m.drive.faults.errors[0].error, 0x40);
  EXPECT_EQ(m.drive.faults.errors[1].command, 0xEC);
  EXPECT_FALSE(m.drive.faults.errors[1].lba.has_value());
  EXPECT_EQ(m.drive.faults.errors[1].error, 4);
  EXPECT_EQ(m.drive.model, "M");
  EXPECT_EQ(m.drive.serial, "S");
  EXPECT_EQ(o.screen_path, "s.txt");
  EXPECT_EQ(o.keys, "esc,f10");
  EXPECT_TRUE(o.keys_given);
  EXPECT_TRUE(m.fixed_date);
  EXPECT_TRUE(m.fixed_time);
  EXPECT_EQ(m.calendar.year, 9999);
  EXPECT_EQ(m.calendar.month, 12);
  EXPECT_EQ(m.calendar.day, 31);
  EXPECT_EQ(m.calendar.hour, 23);
  EXPECT_EQ(m.calendar.minute, 58);
  EXPECT_EQ(m.calendar.second, 57);
}

// A personality sets what it sets where it stands among the options: an option after it
// overrides it, one before it is overridden; two personalities add up.
TEST(QrxsimOptions, PersonalitiesApplyWhereTheyStand) {
  sim::MachineOptions era;
  sim::find_personality("ata-era")->apply(era);
  ASSERT_NE(era.drive.timing, sim::DriveTiming{});
  const sim::DriveTiming after =
      parsed("--personality ata-era --drive-busy-us 7").machine.drive.timing;
  EXPECT_EQ(after.first_sector_us, 7u);
  EXPECT_EQ(after.next_sector_us, era.drive.timing.next_sector_us);
  EXPECT_EQ(parsed("--drive-busy-us 7 --personality ata-era").machine.drive.timing,
            era.drive.timing);
  const sim::DriveOptions both =
      parsed("--personality ata-era --personality dsc-clears-on-error").machine.drive;
  EXPECT_EQ(both.timing, era.drive.timing);
  EXPECT_TRUE(both.error_clears_dsc);
  EXPECT_FALSE(parsed("").machine.drive.error_clears_dsc);
}

TEST(QrxsimOptions, AnUnknownPersonalityIsRefused) {
  char program[] = "qrxsim", option[] = "--personality", name[] = "ata-quick";
  char* argv[] = {program, option, name};
  SimRunOptions options;
  std::string error;
  EXPECT_FALSE(parse_sim_options(3, argv, &options, &error));
  EXPECT_EQ(error, "option --personality: 'ata-quick' is not a personality; see --help");
}

// --date fixes the date alone and --time the time of day alone; the other part stays the host's.
TEST(QrxsimOptions, DateAndTimeOfDayAreFixedEachOnItsOwn) {
  const auto host_now = [] {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    return local;
  };
  const auto seen_by_program = [](const SimRunOptions& o) {
    sim::VirtualClock clock;
    clock.set_calendar(o.machine.calendar, {o.machine.fixed_date, o.machine.fixed_time});
    return clock.now();
  };
  // The host's clock may move on between two looks at it: either look may be the one.
  const std::tm before = host_now();
  const platform::CalendarTime dated = seen_by_program(parsed("--date 2004-02-29"));
  const platform::CalendarTime timed = seen_by_program(parsed("--time 07:08:09"));
  const std::tm after = host_now();
  EXPECT_EQ(dated.year, 2004);
  EXPECT_EQ(dated.month, 2);
  EXPECT_EQ(dated.day, 29);
  const auto same_time = [&](const std::tm& host) {
    return dated.hour == host.tm_hour && dated.minute == host.tm_min &&
           (dated.second == host.tm_sec || dated.second == (host.tm_sec + 1) % 60);
  };
  EXPECT_TRUE(same_time(before) || same_time(after))
      << int{dated.hour} << ":" << int{dated.minute} << ":" << int{dated.second};
  EXPECT_EQ(timed.hour, 7);
  EXPECT_EQ(timed.minute, 8);
  EXPECT_EQ(timed.second, 9);
  const auto same_date = [&](const std::tm& host) {
    return timed.year == host.tm_year + 1900 && timed.month == host.tm_mon + 1 &&
           timed.day == host.tm_mday;
  };
  EXPECT_TRUE(same_date(before) || same_date(after))
      << timed.year << "-" << int{timed.month} << "-" << int{timed.day};
}

}  // namespace
