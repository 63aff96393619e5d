// qrxsim's command line: which machine to simulate and how to show it.
#pragma once

#include <string>

#include "sim/machine.h"

struct SimRunOptions {
  sim::MachineOptions machine;
  std::string image_path;  // empty: the built-in sample log
  std::string keys;        // comma-separated key names; empty: the terminal's keyboard, if any
  bool keys_given = false;
  std::string screen_path;  // where the final screen goes; empty: nowhere
  bool headless = false;
  bool help = false;
};

// Fills `options` from the arguments; false, with a one-line reason in `error`, when an option or
// its value is bad.
bool parse_sim_options(int argc, char** argv, SimRunOptions* options, std::string* error);

// The text of --help: every option with its default.
std::string sim_options_help();
