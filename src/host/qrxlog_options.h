// qrxlog's command line: it reads none, except two requests that only print and leave.
#pragma once

#include <string>

enum class QrxlogRequest { kRun, kHelp, kVersion };

// kHelp when any argument is --help, else kVersion when any is --version, else kRun: every
// other argument is ignored, so that a run never depends on what was typed after the name.
QrxlogRequest qrxlog_request(int argc, char** argv);

// The text of --help: what the program does, what it needs, where its files are.
std::string qrxlog_help();

// The text of --version: "qrxlog" and the project's version, one line.
std::string qrxlog_version();
