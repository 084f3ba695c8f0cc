// The probability-estimation table of the arithmetic coder, walked along
// its own invariants: an error here makes streams no other decoder reads,
// while the engine's own round trips would still pass.
#include <gtest/gtest.h>

#include <vector>

#include "jpeg/common/arithmetic_model.h"

namespace zendra::jpeg::test {
namespace {

struct State {
    uint32_t qe;
    int next_mps;
    bool swap;
    int next_lps;
};

State state(int index) {
    const uint32_t word = arith_state_table[index];
    return {word >> 16, static_cast<int>((word >> 8) & 0xFF), (word & 0x80) != 0,
            static_cast<int>(word & 0x7F)};
}

TEST(ArithStateTable, EndsAreTheKnownStates) {
    const State first = state(0);
    EXPECT_EQ(first.qe, 0x5A1Du);
    EXPECT_EQ(first.next_mps, 1);
    EXPECT_TRUE(first.swap);
    EXPECT_EQ(first.next_lps, 1);
    const State last = state(arith_state_count - 1);
    EXPECT_EQ(last.qe, 0x59EBu);
    EXPECT_EQ(last.next_mps, 111);
    EXPECT_TRUE(last.swap);
    EXPECT_EQ(last.next_lps, 112);
}

// The MPS swaps at exactly the ten states whose estimate is near one half.
TEST(ArithStateTable, SwapStatesAreTheTenStartsOfTheLearningChains) {
    std::vector<int> swaps;
    for (int i = 0; i < arith_state_count; ++i)
        if (state(i).swap)
            swaps.push_back(i);
    EXPECT_EQ(swaps, (std::vector<int>{0, 14, 36, 64, 80, 88, 95, 105, 110, 112}));
    for (int i : swaps)
        EXPECT_GT(state(i).qe, 0x5500u) << i;
}

TEST(ArithStateTable, EstimatesMoveTheRightWay) {
    for (int i = 0; i < arith_state_count; ++i) {
        SCOPED_TRACE(i);
        const State s = state(i);
        EXPECT_GE(s.qe, 1u);
        EXPECT_LT(s.qe, 0x8000u);
        EXPECT_LT(s.next_mps, arith_state_count);
        EXPECT_LT(s.next_lps, arith_state_count);
        // An MPS makes the LPS less likely (state 13 already has the
        // smallest estimate), an LPS more likely unless it swaps the MPS.
        if (i == 13) {
            EXPECT_EQ(s.next_mps, 13);
        } else {
            EXPECT_LT(state(s.next_mps).qe, s.qe);
        }
        if (!s.swap) {
            EXPECT_GT(state(s.next_lps).qe, s.qe);
        }
    }
}

// Starting at state 0, runs of MPS walk the fast chain 0..13 and every
// state is reachable.
TEST(ArithStateTable, EveryStateIsReachableFromStateZero) {
    std::vector<bool> seen(arith_state_count, false);
    std::vector<int> todo = {0};
    seen[0] = true;
    while (!todo.empty()) {
        const State s = state(todo.back());
        todo.pop_back();
        for (int next : {s.next_mps, s.next_lps})
            if (!seen[next]) {
                seen[next] = true;
                todo.push_back(next);
            }
    }
    for (int i = 0; i < arith_state_count; ++i)
        EXPECT_TRUE(seen[i]) << i;
    for (int i = 0; i < 13; ++i)
        EXPECT_EQ(state(i).next_mps, i + 1);
}

} // namespace
} // namespace zendra::jpeg::test
