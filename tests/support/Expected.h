// Console transcripts the tests expect, kept as text files under tests/, recorded once and
// checked by hand. A file spells the console text with the escapes \r, \n, \a, \b and \\;
// its own line breaks only lay the text out and are not part of it.
#pragma once
#include <gtest/gtest.h>

#include <string>

namespace testing_support {

// The console text of tests/<name>.txt (for example "ops/expected/write14_16f84a").
std::string expectedTranscript(const std::string& name);

// The console text written out in that form (one layout line per console line or progress step).
std::string spelledTranscript(const std::string& text);

}  // namespace testing_support

// Expects text to be the transcript of tests/<name>.txt; a mismatch shows both spelled out,
// line by line.
#define EXPECT_TRANSCRIPT(text, name)                                                  \
    EXPECT_EQ(testing_support::spelledTranscript(text),                                \
              testing_support::spelledTranscript(testing_support::expectedTranscript(name))) \
        << "tests/" << (name) << ".txt"
