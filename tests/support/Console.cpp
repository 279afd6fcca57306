/*
 * Cuts a captured console session at each prompt that begins a line, so a test can check one
 * command's output by its position.
 */
#include "support/Console.h"

namespace testing_support {

std::vector<std::string> commandOutputs(const std::string& output) {
    static const std::string prompt = "\nCommand:";
    std::vector<std::string> parts;
    for (size_t at = output.find(prompt); at != std::string::npos;) {
        const size_t start = at + prompt.size();
        at = output.find(prompt, start);
        parts.push_back(output.substr(start, at == std::string::npos ? std::string::npos : at - start));
    }
    // The last part runs from the final prompt to the end of the text, so two prompts give one
    // output.
    if (!parts.empty()) parts.pop_back();
    return parts;
}

std::string commandOutput(const std::string& output, size_t n) {
    const std::vector<std::string> parts = commandOutputs(output);
    return n < parts.size() ? parts[n] : "[no prompt after command " + std::to_string(n) + "]";
}

}  // namespace testing_support
