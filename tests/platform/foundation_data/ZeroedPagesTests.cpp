/*
 * Checks a large table of numbers that reads as zero until written, and follows its contents
 * through a move construction and a move assignment.
 */
#include "platform/foundation/ZeroedPages.hpp"

#include <gtest/gtest.h>

#include <utility>

namespace velmora::testing {
namespace {

TEST(ZeroedPagesTest, SlotsStartAtZeroAndKeepWhatIsWritten) {
    ZeroedPages table(std::size_t{1} << 21);
    ASSERT_EQ(table.size(), std::size_t{1} << 21);
    EXPECT_EQ(table[0], 0u);
    EXPECT_EQ(table[(std::size_t{1} << 21) - 1], 0u);
    table[12345] = 7;
    // The last valid index, 2097151, shows that the table is usable to its end.
    table[(std::size_t{1} << 21) - 1] = 9;
    EXPECT_EQ(table[12345], 7u);
    EXPECT_EQ(table[12346], 0u);

    // A move hands the pages over and leaves the source empty.
    ZeroedPages moved(std::move(table));
    EXPECT_EQ(table.size(), 0u);
    EXPECT_EQ(moved[12345], 7u);
    ZeroedPages assigned(16);
    // The target already owns 16 slots; the assignment must replace them and take over the larger
    // size.
    assigned = std::move(moved);
    EXPECT_EQ(assigned.size(), std::size_t{1} << 21);
    EXPECT_EQ(assigned[(std::size_t{1} << 21) - 1], 9u);
    assigned = {};
    EXPECT_EQ(assigned.size(), 0u);
}

} // namespace
} // namespace velmora::testing
