// The console output of a session at the command prompt, split by command.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace testing_support {

// What each command typed at the prompt printed, in order, up to the next prompt; the text
// after the last prompt (the quit's, or the end of input's) is left out.
std::vector<std::string> commandOutputs(const std::string& output);

// The n-th of them (0 = the first), or a text naming the missing prompt.
std::string commandOutput(const std::string& output, size_t n);

}  // namespace testing_support
