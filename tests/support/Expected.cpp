/*
 * Translates between raw console text and its escaped spelling. Reading drops layout breaks and
 * resolves escapes; writing adds a break after each line feed, lone carriage return or run of
 * backspaces, none of which changes the text when read back.
 */
#include "support/Expected.h"

#include <stdexcept>

#include "support/Harness.h"

namespace testing_support {

namespace {

char escaped(char code) {
    switch (code) {
        case 'r': return '\r';
        case 'n': return '\n';
        case 'a': return '\a';
        case 'b': return '\b';
        case '\\': return '\\';
    }
    throw std::runtime_error(std::string("unknown escape \\") + code);
}

}  // namespace

std::string expectedTranscript(const std::string& name) {
    const fs::path file = fs::path(TOLBRUN_SOURCE_DIR) / "tests" / (name + ".txt");
    // The missing file's path is returned as the transcript, so the comparison fails with the path
    // in its message instead of an exception.
    if (!fs::exists(file)) return "[no file " + file.string() + "]";
    const std::string spelled = readFile(file);
    std::string text;
    for (size_t i = 0; i < spelled.size(); ++i) {
        if (spelled[i] == '\n') continue;
        if (spelled[i] != '\\') {
            text += spelled[i];
        } else if (i + 1 < spelled.size()) {
            text += escaped(spelled[++i]);
        }
    }
    return text;
}

std::string spelledTranscript(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        switch (c) {
            case '\r': out += next == '\n' ? "\\r" : "\\r\n"; break;
            case '\n': out += "\\n\n"; break;
            case '\a': out += "\\a"; break;
            // Three backspaces in a row share one layout line, with the break after the third.
            case '\b': out += next == '\b' ? "\\b" : "\\b\n"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < ' ' || c > '~') throw std::runtime_error("unprintable console byte");
                out += c;
        }
    }
    if (!out.empty() && out.back() != '\n') out += '\n';
    return out;
}

}  // namespace testing_support
