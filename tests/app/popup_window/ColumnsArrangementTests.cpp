// The popup root's columns: the first takes what is left, the others keep their
// ideal widths.

#include "app/popup/window/PopupColumnsArrangement.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace velmora {
namespace {

using Size = PopupColumnsArrangement::Size;
using Rect = WindowPositioner::Rect;

// Columns with ideal sizes; a proposed width is taken as given, heights fill the proposal
// up to `maxHeight` (a column that is not flexible upward).
struct IdealColumn {
    Size ideal;
    double maxHeight = 1e9;
};

PopupColumnsArrangement::Measure measureOf(const std::vector<IdealColumn>& columns,
                                           std::vector<std::optional<double>>* widthsAsked = nullptr) {
    return [columns, widthsAsked](std::size_t i, std::optional<double> width, std::optional<double> height) {
        if (widthsAsked && i == 0) widthsAsked->push_back(width);
        const IdealColumn& c = columns[i];
        return Size{width ? *width : c.ideal.width, height ? std::min(*height, c.maxHeight) : c.ideal.height};
    };
}

TEST(PopupColumnsArrangementTest, TheFirstColumnAbsorbsTheWindowsWidth) {
    // The list, a divider and the 365-wide detail pane.
    const std::vector<IdealColumn> columns = {{{360, 500}}, {{1, 500}}, {{365, 500}}};
    const auto frames = PopupColumnsArrangement::place(3, Rect{0, 0, 900, 600}, measureOf(columns));
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0], (Rect{0, 0, 534, 600}));
    EXPECT_EQ(frames[1], (Rect{534, 0, 1, 600}));
    EXPECT_EQ(frames[2], (Rect{535, 0, 365, 600}));

    // A column shorter than the bounds is centred vertically; bounds need not start at zero.
    const std::vector<IdealColumn> shortPane = {{{360, 500}}, {{200, 100}, 100}};
    const auto centred = PopupColumnsArrangement::place(2, Rect{10, 20, 500, 300}, measureOf(shortPane));
    EXPECT_EQ(centred[0], (Rect{10, 20, 300, 300}));
    EXPECT_EQ(centred[1], (Rect{310, 120, 200, 100}));
}

TEST(PopupColumnsArrangementTest, FurtherColumnsWiderThanTheWindowOverflowAndKeepTheirWidths) {
    const std::vector<IdealColumn> columns = {{{360, 500}}, {{365, 500}}, {{200, 500}}};
    const auto frames = PopupColumnsArrangement::place(3, Rect{0, 0, 400, 500}, measureOf(columns));
    EXPECT_EQ(frames[0].width, 0);
    EXPECT_EQ(frames[1], (Rect{0, 0, 365, 500}));
    EXPECT_EQ(frames[2], (Rect{365, 0, 200, 500}));
}

TEST(PopupColumnsArrangementTest, MeasuringAddsTheFurtherColumnsToWhatTheFirstTakes) {
    EXPECT_EQ(PopupColumnsArrangement::sizeThatFits(0, 500, 400, measureOf({})), (Size{0, 0}));
    EXPECT_TRUE(PopupColumnsArrangement::place(0, Rect{0, 0, 10, 10}, measureOf({})).empty());

    const std::vector<IdealColumn> one = {{{360, 480}}};
    EXPECT_EQ(PopupColumnsArrangement::sizeThatFits(1, 700, 600, measureOf(one)), (Size{700, 600}))
        << "a single column gets the whole proposal";

    std::vector<std::optional<double>> asked;
    const std::vector<IdealColumn> three = {{{360, 480}}, {{1, 300}, 300}, {{365, 520}, 520}};
    EXPECT_EQ(PopupColumnsArrangement::sizeThatFits(3, std::nullopt, std::nullopt, measureOf(three, &asked)),
              (Size{726, 520}))
        << "no proposed width: the first column's ideal width plus the others";
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(asked[0].has_value());

    asked.clear();
    EXPECT_EQ(PopupColumnsArrangement::sizeThatFits(3, 300, 600, measureOf(three, &asked)), (Size{366, 600}));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], 0.0) << "never a negative width for the first column";
}

} // namespace
} // namespace velmora
