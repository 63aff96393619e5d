// qrxsim: the unmodified program on the simulated machine.
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/run_end.h"
#include "platform/exit_status.h"
#include "platform/interrupt.h"
#include "platform/screen.h"
#include "platform/stdout_check.h"
#include "qrxsim/sim_options.h"
#include "qrxsim/sim_paths.h"
#include "sim/machine.h"
#include "sim/drive/sample_log.h"
#include "terminal/curses_terminal.h"

namespace {

int usage_error(const std::string& message) {
  std::fprintf(stderr, "qrxsim: %s\nTry 'qrxsim --help' for the options.\n", message.c_str());
  return exit_status::kBadCommandLine;
}

int sim_main(int argc, char** argv) {
  SimRunOptions options;
  std::string error;
  if (!parse_sim_options(argc, argv, &options, &error)) return usage_error(error);
  if (options.help) {
    std::fputs(sim_options_help().c_str(), stdout);
    return 0;
  }
  if (options.image_path.empty()) {
    options.machine.drive.image = sim::sample_log_image();
  } else {
    options.machine.drive.image_path = options.image_path;  // read as the drive needs it
  }
  // Last of the checks, since it makes the file when it is missing.
  int screen_fd = -1;
  if (!options.screen_path.empty()) {
    screen_fd = open_screen_file(
        options.screen_path, run_files(options.image_path, options.machine.c_drive_dir), &error);
    if (screen_fd < 0) return usage_error("option --screen: " + error);
  }
  options.machine.board.record_control_bytes = false;  // nothing reads them back here

  sim::Machine machine(options.machine);
  if (options.keys_given) machine.keys.load(options.keys, &error);

  platform::catch_interrupt();
  platform::CursesTerminal terminal;
  const bool interactive = !options.headless && isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
  if (interactive) {
    if (!terminal.start(&error)) return usage_error(error);
    machine.set_display(&terminal);
    if (!options.keys_given) machine.set_keyboard(&terminal);
  }

  const sim::RunResult result = machine.run([] {
    program_reset();
    program_main("qrxsim");
  });
  if (!result.reason.empty()) {
    // A stop by the machine, not sys_exit: the screen and the run's end are this side's.
    if (interactive) terminal.finish(platform::screen());
    end_run(result.status);
    std::fprintf(stderr, "qrxsim: %s\n", result.reason.c_str());
  }
  std::fprintf(stderr, "simulated card time: %.2f s\n",
               static_cast<double>(machine.clock.now_ns()) / 1e9);
  const uint64_t violations = machine.violation_count();
  std::fputs(sim::violation_summary(violations, machine.violations()).c_str(), stderr);
  const std::vector<sim::Violation> mismatches = machine.configuration_mismatches();
  for (const sim::Violation& mismatch : mismatches) {
    std::fprintf(stderr, "qrxsim: configuration mismatch: %s\n", sim::describe(mismatch).c_str());
  }
  if (screen_fd >= 0 &&
      !replace_contents(screen_fd, platform::screen_to_utf8(platform::screen()))) {
    std::fprintf(stderr, "qrxsim: cannot write the screen to '%s'\n", options.screen_path.c_str());
    return exit_status::kBadCommandLine;
  }
  // A simulated device refused some of the program's register traffic: the run is not one that
  // real hardware would have gone along with, whatever the program made of it. Short of that, a
  // configuration for another board explains the run's end.
  if (violations > 0) return exit_status::kProtocolViolations;
  return mismatches.empty() ? result.status : exit_status::kConfigurationMismatch;
}

}  // namespace

int main(int argc, char** argv) {
  const int status = sim_main(argc, argv);
  // The help, or the terminal's screen: output that was lost is a file that failed.
  return platform::close_stdout("qrxsim") ? status : exit_status::kFileFailure;
}
