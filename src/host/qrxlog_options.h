// qrxlog's command line: it reads no settings, only requests that print and leave, and refuses
// any other option, so that a mistyped one never starts a run.
#pragma once

#include <string>

enum class QrxlogRequest { kRun, kHelp, kVersion, kCheckConfig, kBadOption };

// kHelp when any argument is --help; else kBadOption (the argument in `bad`) for the first one
// that starts with '-' and is none of --help, --version and --check-config; else kVersion when
// any is --version, kCheckConfig when any is --check-config, else kRun. Arguments that are no
// option are ignored, so that a run never depends on what was typed after the name.
QrxlogRequest qrxlog_request(int argc, char** argv, std::string* bad);

// The text of --help: what the program does, what it needs, where its files are, its statuses.
std::string qrxlog_help();

// The line that a wrong option gets, on standard error.
std::string qrxlog_usage_error(const std::string& bad);

// The text of --version: "qrxlog" and the project's version, one line.
std::string qrxlog_version();
