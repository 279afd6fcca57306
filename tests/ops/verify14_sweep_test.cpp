// V and VE on a 12F675 (sweep from 2.0 V) whose program word 0 reads wrong below 3.0 V.
#include "ops/chip14_support.h"

namespace chip14 {
namespace {

// With maxerr 2 a shared count would break off the second failing pass; each pass counts alone.
TEST(Verify14Sweep, WeakCellFailsOnlyAtTheLowVoltages) {
    const Board board("12f675", {"weak=0000:3.0"}, 2);
    const auto outputs = board.commands(testing_support::fixture("p14_f675"), "w\nv\nve\nq\n");
    ASSERT_EQ(outputs.size(), 3u) << board.lastOutput;

    EXPECT_TRANSCRIPT(untilTotalTime(outputs[1]), "ops/expected/verify14_12f675");
    const std::string sweep = untilTotalTime(outputs[2]);
    EXPECT_TRANSCRIPT(sweep, "ops/expected/sweep14_weak_12f675");
    const std::string low = errorLine(0, 0x1683, 0x1682, false) + "\a";
    EXPECT_NE(sweep.find("\nVdd = 2.0\nChecking at adress: 0000\r" + low), std::string::npos);
    EXPECT_NE(sweep.find("\nVdd = 2.5\nChecking at adress: 0000\r" + low), std::string::npos);
    EXPECT_EQ(sweep.find("Too many errors"), std::string::npos);
    board.expectNoViolation();
}

// The batch sweep tells by its exit status whether any pass found a mismatch.
TEST(Verify14Sweep, BatchSweepStatus) {
    const Board weak("12f675", {"weak=0000:3.0"}, 1);
    ASSERT_EQ(weak.run(testing_support::fixture("p14_f675"), "w\nq\n").status, 0);
    const auto failed = weak.run(testing_support::fixture("p14_f675"), "", {"/v"});
    EXPECT_TRANSCRIPT(failed.output.substr(failed.output.find("\nVerifying...\n") + 14), "ops/expected/sweep14_weak_12f675_maxerr1");
    EXPECT_EQ(failed.status, 1);

    const Board clean("12f675");
    const auto passed = clean.run(testing_support::fixture("p14_f675"), "", {"/p", "/v"});
    EXPECT_NE(passed.output.find("Writing complete.      \r"), std::string::npos) << passed.output;
    EXPECT_TRANSCRIPT(passed.output.substr(passed.output.find("\nVerifying...\n") + 14), "ops/expected/sweep14_12f675");
    EXPECT_EQ(passed.status, 0);
}

}  // namespace
}  // namespace chip14
