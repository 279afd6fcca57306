// A simulated board built from configuration text, with a line driver on its port.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "sim/SimBoard.h"
#include "LineDriver.h"

inline SimConfig configFrom(const std::string& text) {
    SimConfig config;
    std::string error;
    EXPECT_TRUE(SimConfig::parse(text, {}, config, error)) << error;
    return config;
}

struct Bench {
    explicit Bench(const std::string& text, int potentiometer = 146)
        : board(configFrom(text)), lines(board) {
        EXPECT_TRUE(board.open()) << board.failureDetail();
        lines.writeControl(0x03);
        lines.potentiometer(potentiometer);
    }
    // Lines of the log holding that violation code.
    int violations(const std::string& code) const {
        int found = 0;
        for (const std::string& line : board.violations())
            if (line.find("VIOLATION " + code + " ") != std::string::npos) ++found;
        return found;
    }
    SimBoard board;
    LineDriver lines;
};
