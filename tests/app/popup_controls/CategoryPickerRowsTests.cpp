#include "app/popup/controls/PopupCustomCategoryPickerModel.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

using Picker = PopupCustomCategoryPickerModel;

PopupFacetTitle::Measure pickerAdvance() {
    return [](std::string_view text) { return 10.0 * static_cast<double>(Text::characterCount(text)); };
}

TEST(CategoryPickerRowsTests, RowsShowTheHighlightTheCheckAndFittedTitles) {
    const CustomCategoryPickerState state({"Client Alpha invoices 2023", "Client Alpha invoices 2024", "Tax"}, "Tax");
    ASSERT_EQ(state.highlightedIndex, 3);
    const auto rows = Picker::rows(state, std::string("Tax"), 100, pickerAdvance());
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Picker::Row{std::nullopt, "All Categories", false, false}));
    // The two invoices would both read "Client Al…": their endings are kept instead.
    EXPECT_EQ(rows[1].title, "Clien\u20262023");
    EXPECT_EQ(rows[2].title, "Clien\u20262024");
    EXPECT_EQ(rows[3], (Picker::Row{std::string("Tax"), "Tax", true, true}));

    // No label filter: the first row carries the check; the highlight is the state's, not the filter's.
    CustomCategoryPickerState moved = state;
    moved.highlightedIndex = 1;
    const auto unfiltered = Picker::rows(moved, std::nullopt, 100, pickerAdvance());
    EXPECT_TRUE(unfiltered[0].checked);
    EXPECT_FALSE(unfiltered[0].highlighted);
    EXPECT_TRUE(unfiltered[1].highlighted);
    EXPECT_FALSE(unfiltered[3].checked);
}

TEST(CategoryPickerRowsTests, TheListGrowsWithItsRowsUpToItsCap) {
    EXPECT_EQ(Picker::maxListHeight(0), 34);
    EXPECT_EQ(Picker::maxListHeight(2), 94);
    EXPECT_EQ(Picker::maxListHeight(7), 240);
    EXPECT_EQ(Picker::maxListHeight(12), 240);
}

} // namespace
} // namespace velmora::testing
