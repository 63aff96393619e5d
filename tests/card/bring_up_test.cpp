// The whole bring-up stage on the simulated card: how often the card is set up, which frames go
// to the board, what stays on the screen, and when the run ends.
#include "card/bring_up.h"

#include <gtest/gtest.h>

#include "card/task_file.h"
#include "platform/exit_status.h"
#include "tests/card/card_bench.h"

namespace {

using namespace card_test;

// The load frame expected when no configuration file exists and the defaults apply.
const std::vector<uint8_t> kDefaultLoadFrame = {0x99, 0x03, 0x04, 0x04, 0x00};
const std::vector<uint8_t> kCommandFrame = {0x21, 0x10};

// Puts the entries under test right after the section header and completes the file with fixed
// ones. PCB_ADR is not among those, so the caller has to pass it: a file that lacks it counts as
// incomplete and the defaults are taken instead. QRX_EN may be left out, which means enabled.
std::string config_with(const std::string& entries) {
  return "[VEK_50]\n" + entries +
         "\nVENDOR=8086 DEVICE=0003 BAR_0=01E8 OFFSET=0206 PCB_NUM=0003 PCB_REV=0004\n";
}

// One configuration and board behaviour with the traces the stage must leave: card set-ups,
// frames, status text, and whether the run returns or ends the program.
struct BringUpCase {
  const char* name;
  std::string config;  // PCI_CONF.ADR; empty: none
  sim::BoardOptions board;
  size_t configures;  // card_configure runs that reached the placement (five writes each)
  std::vector<std::vector<uint8_t>> frames;
  std::string status_message;  // at (60,3)
  bool ends_run;               // as a run that read nothing, after one key
  bool board_left_selected;
};
void PrintTo(const BringUpCase& c, std::ostream* out) {
  *out << c.name;
}

// The setter is a plain function pointer, so the lambdas passed here cannot capture anything.
sim::BoardOptions board_with(void (*set)(sim::BoardOptions&)) {
  sim::BoardOptions b;
  set(b);
  return b;
}

class CardBringUp : public testing::TestWithParam<BringUpCase> {};

// Runs the stage as a program on the simulated machine, because some cases end the run instead of
// returning. What is checked afterwards is the state left on the card, the board, the screen and
// the keyboard.
TEST_P(CardBringUp, RunsTheStagesItsConfigurationAndBoardCallFor) {
  const BringUpCase& c = GetParam();
  sim::MachineOptions options;
  options.board = c.board;
  CardBench bench(options);
  if (!c.config.empty()) bench.write_local_config(c.config);
  // One key is always waiting. A run that ends early must consume it, and a run that goes on must
  // leave it, which the remaining count tells apart.
  bench.machine->keys.push('k');
  // The ports are global and could still hold an earlier case's values; cleared, a status port of
  // 0 proves that the stage did not get as far as setting them.
  task_file_ports = TaskFilePorts{};

  const sim::RunResult run = bench.machine->run(card_bring_up);

  // Each set-up that reaches the placement makes five configuration writes, so three set-ups give
  // 15 and a disabled card gives none.
  EXPECT_EQ(bench.card().config_writes().size(), 5 * c.configures);
  EXPECT_EQ(bench.board().frames(), c.frames);
  // Pads the message with blanks and cuts it to the 21 columns compared, so leftovers of another
  // text behind it would fail the test.
  const std::string shown = c.status_message + std::string(21, ' ');
  EXPECT_EQ(screen_text(60, 3, 21), shown.substr(0, 21));
  EXPECT_EQ(run.ended, c.ends_run);
  EXPECT_EQ(run.status, c.ends_run ? exit_status::kNothingRead : 0);
  EXPECT_EQ(bench.machine->keys.remaining(), c.ends_run ? 0u : 1u);
  EXPECT_EQ(bench.board().selected(), c.board_left_selected);
  // The task-file ports are complete exactly when the stage returns.
  EXPECT_EQ(task_file_ports.status_port, c.ends_run ? 0 : task_file_ports.base_port + 7);
}

// A good run sets the card up three times. Without a load address the load frame and one set-up
// drop out, leaving two; a load that times out ends the run after the first, and one that reports
// a bad status ends it after the second. A disabled card gets no set-up and no frame, yet the
// stage returns. When the command is refused, the frame stops after 0x21 and the board stays
// selected, but the run still goes on.
INSTANTIATE_TEST_SUITE_P(
    Cases, CardBringUp,
    testing::Values(
        BringUpCase{"Defaults", "", {}, 3, {kDefaultLoadFrame, kCommandFrame}, "", false, false},
        BringUpCase{"CommandStatusShownAndTheRunGoesOn",
                    "",
                    board_with([](sim::BoardOptions& b) { b.command_status = 0xA1; }),
                    3,
                    {kDefaultLoadFrame, kCommandFrame},
                    "Error parametrs",
                    false,
                    false},
        BringUpCase{"CommandRefusedLeavesTheBoardSelected",
                    "",
                    board_with([](sim::BoardOptions& b) { b.command_reply = 0x3C; }),
                    3,
                    {kDefaultLoadFrame, {0x21}},
                    "Reset CPU",
                    false,
                    true},
        BringUpCase{
            "NoLoadAddress", config_with("PCB_ADR=FFFE"), {}, 2, {kCommandFrame}, "", false, false},
        BringUpCase{
            "CardDisabled", config_with("QRX_EN=0000 PCB_ADR=0200"), {}, 0, {}, "", false, false},
        BringUpCase{"LoadTimesOut",
                    "",
                    board_with([](sim::BoardOptions& b) { b.silent = true; }),
                    1,
                    {},
                    "",
                    true,
                    true},
        BringUpCase{"NotReadyAfterTheLoad",
                    "",
                    board_with([](sim::BoardOptions& b) { b.load_status = 0xE3; }),
                    2,
                    {kDefaultLoadFrame},
                    "EEPROM WRITE Error",
                    true,
                    false}),
    [](const auto& info) { return std::string(info.param.name); });

// QRX_EN=0002 shows that a value other than 0 can also leave the card disabled. The low bits of
// BAR_0 are dropped, so 0x0173 gives base 0x0170, with the error port at +1 and the status port at
// +7, and no port is touched on the way.
TEST(CardBringUp, DisabledCardStillGetsItsPortsFromTheConfiguredBase) {
  CardBench bench;
  bench.write_local_config(
      "[VEK_50]\nQRX_EN=0002 VENDOR=8086 DEVICE=0003 BAR_0=0173 OFFSET=0206 PCB_NUM=0003 "
      "PCB_REV=0004 PCB_ADR=0200\n");
  bench.machine->run(card_bring_up);
  EXPECT_EQ(task_file_ports.base_port, 0x0170);
  EXPECT_EQ(task_file_ports.error_port, 0x0171);
  EXPECT_EQ(task_file_ports.status_port, 0x0177);
  EXPECT_TRUE(bench.machine->bus.trace().empty());
}

// With no file present the defaults apply. BAR 0 shows 1E9, which is 0x01E8 with the I/O flag in
// bit 0. The expected delays add up to 2742 ms.
TEST(CardBringUp, TheScreenOfAGoodRun) {
  CardBench bench;
  bench.machine->run(card_bring_up);
  EXPECT_EQ(screen_text(5, 1, 12), "F Auto ADRES");
  EXPECT_EQ(screen_text(40, 1, 37), "R PCI_BAR:  :   0 1E9,    0 3ED PCB:0");
  EXPECT_EQ(screen_text(40, 2, 32), "W PCI_BAR:  :   0 1E9,    0 3ED ");
  EXPECT_EQ(screen_text(36, 3, 45), "      LOADING PCB -->       " + std::string(17, ' '));
  EXPECT_EQ(screen_text(36, 17, 8), std::string(8, ' '));
  // The load, the second set-up and the command frame, in virtual time: three line
  // initialisations inside set-ups, one before the load frame, one before the command frame.
  EXPECT_EQ(bench.delay_ms(), 3 * 210u + 200 + 10 + 100 + 300 + 1300 + 200 + 2);
}

}  // namespace
