// The fuzzers run in a scratch directory of their own (scratch_dir.h): the paths on their command
// line are made absolute first, while they still mean what the caller meant.
#pragma once

namespace fuzz {

// Rewrites libFuzzer's arguments in place, before it reads them: each input (a file or a corpus
// directory) and each flag that names a file or a directory becomes an absolute path against the
// current directory. An input that cannot be read is said on standard error, and the process
// ends with status 1: a fuzzer or a benchmark that ran without its inputs would report figures of
// nothing.
void resolve_inputs(int* argc, char*** argv);

}  // namespace fuzz
