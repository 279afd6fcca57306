// The programmer board's lines on the port registers. Data bits have their pins' sense;
// control bits 0 and 1 and status bit 7 the opposite one (set = pin low).
#pragma once

namespace line {

// Data register: power switch lines of socket wirings 1 and 2, the Vdd potentiometer.
constexpr int kSwitchA1 = 0;
constexpr int kSwitchA2 = 1;
constexpr int kSwitchB1 = 2;
constexpr int kSwitchB2 = 3;
constexpr int kPotSelect = 6;
constexpr int kPotData = 7;
// Control register: programming clock and data out, the potentiometer's clock.
constexpr int kClock = 0;
constexpr int kDataOut = 1;
constexpr int kPotClock = 2;
// Status register: programming data in; bit 3 is read only as a unit of time.
constexpr int kDataIn = 7;
constexpr int kTiming = 3;

}  // namespace line
