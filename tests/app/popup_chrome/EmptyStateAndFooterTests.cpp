/*
 * Checks which empty state the popup picks and which row of hints its footer shows, without
 * building a widget. The empty-state tests fill the inputs, hand them to choose with an opener
 * callback and look at the content that comes back; a search is answered before a filter, and
 * denied access before a notice about the database. The footer tests pass the candidate rows,
 * widest first, to firstFitting together with a made-up measure, so the results do not depend on
 * fonts.
 */
#include "app/model/classification/PopupFilterCategory.hpp"
#include "app/popup/chrome/PopupEmptyState.hpp"
#include "app/popup/chrome/PopupFooterHints.hpp"

#include <gtest/gtest.h>

#include <numeric>

namespace velmora {
namespace {

// Describes a plain empty history: no search, no filter, no denial. The two filter texts are
// filled in all the same, so a test can see that the plain state shows its own words and not
// these.
PopupEmptyStateInputs emptyInputs() {
    PopupEmptyStateInputs in{};
    in.categoryFilter = PopupFilterCategory::all;
    in.emptyFilterTitle = "No Images Items";
    in.emptyFilterMessage = "No clipboard items match this filter.";
    return in;
}

TEST(PopupEmptyStateChoice, VariantPerSearchFilterAndDenial) {
    using F = PopupFilterCategory;
    const auto denied = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    struct Row {
        std::string search;
        F filter;
        std::optional<std::string> ai;
        std::optional<PasteboardDeniedPlacement> placement;
        std::string symbol;
        std::string identifier;
        bool hasAction;
    };
    // The first row sets a search, a filter, an AI category and a denial at once, and the search
    // wins. Images together with "Recipes" gives "photo", so the category filter goes before the
    // AI category, which shows "tray.full" only when the filter is all. A denial placed in the
    // banner leaves the empty state plain.
    const std::vector<Row> rows{
        {"invoice", F::images, std::string("Recipes"), PasteboardDeniedPlacement::banner, "magnifyingglass",
         "velmora-popup.no-results", false},
        {"", F::snippets, std::nullopt, std::nullopt, "text.quote", "velmora-popup.no-category-results", false},
        {"", F::text, std::nullopt, std::nullopt, "doc.text", "velmora-popup.no-category-results", false},
        {"", F::code, std::nullopt, std::nullopt, "curlybraces", "velmora-popup.no-category-results", false},
        {"", F::images, std::string("Recipes"), std::nullopt, "photo", "velmora-popup.no-category-results", false},
        {"", F::links, std::nullopt, std::nullopt, "link", "velmora-popup.no-category-results", false},
        {"", F::files, std::nullopt, std::nullopt, "doc", "velmora-popup.no-category-results", false},
        {"", F::all, std::string("Recipes"), std::nullopt, "tray.full", "velmora-popup.no-category-results", false},
        {"", F::all, std::nullopt, std::nullopt, "doc.on.clipboard", "velmora-popup.empty-state", false},
        {"", F::all, std::nullopt, PasteboardDeniedPlacement::banner, "doc.on.clipboard", "velmora-popup.empty-state",
         false},
        {"", F::all, std::nullopt, PasteboardDeniedPlacement::emptyState, "hand.raised.fill",
         "velmora-popup.pasteboard-denied-state", true},
    };
    for (const auto& row : rows) {
        auto in = emptyInputs();
        in.searchText = row.search;
        in.categoryFilter = row.filter;
        in.aiCategoryFilter = row.ai;
        in.pasteboardDeniedPlacement = row.placement;
        // Set for every row, also those without a placement, so the placement alone decides
        // whether the denied state appears.
        in.pasteboardDeniedEmptyState = denied;
        const auto content = PopupEmptyState::choose(in, [] {});
        SCOPED_TRACE(row.identifier + " " + row.symbol);
        EXPECT_EQ(content.systemImage, row.symbol);
        EXPECT_EQ(content.identifier, row.identifier);
        EXPECT_EQ(content.action.has_value(), row.hasAction);
        EXPECT_EQ(content.searchQuery.has_value(), !row.search.empty());
    }
}

TEST(PopupEmptyStateChoice, TextsOfEachVariant) {
    auto in = emptyInputs();
    in.searchText = "invoice";
    const auto search = PopupEmptyState::choose(in, {});
    EXPECT_EQ(search.searchQuery, "invoice");
    EXPECT_EQ(search.searchTitle(), "No Results for \u201Cinvoice\u201D");
    // The search variant has no fixed title. Its heading comes from searchTitle(), which puts the
    // query between curly quotes.
    EXPECT_TRUE(search.title.empty());

    in = emptyInputs();
    in.categoryFilter = PopupFilterCategory::images;
    const auto filtered = PopupEmptyState::choose(in, {});
    EXPECT_EQ(filtered.title, "No Images Items");
    EXPECT_EQ(filtered.message, "No clipboard items match this filter.");

    const auto plain = PopupEmptyState::choose(emptyInputs(), {});
    EXPECT_EQ(plain.title, "No Clipboard Items");
    EXPECT_EQ(plain.message, "Items you copy will appear here, encrypted with AES-256-GCM.");
}

TEST(PopupEmptyStateChoice, DeniedVariantButtonRunsTheOpenerOrRefusesWithout) {
    auto in = emptyInputs();
    in.pasteboardDeniedPlacement = PasteboardDeniedPlacement::emptyState;
    in.pasteboardDeniedEmptyState = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    int opened = 0;
    const auto content = PopupEmptyState::choose(in, [&] { ++opened; });
    EXPECT_EQ(content.title, "Clipboard access is blocked");
    ASSERT_TRUE(content.action.has_value());
    EXPECT_EQ(content.action->title, "Open Settings");
    content.action->perform();
    EXPECT_EQ(opened, 1);
    const auto unwired = PopupEmptyState::choose(in, {});
    // Without an opener the button is still offered, and its perform must hold something callable:
    // calling an empty std::function would throw std::bad_function_call.
    ASSERT_TRUE(unwired.action->perform);
    EXPECT_NO_THROW(unwired.action->perform());
    // Denied as the empty state but the record is missing: the plain empty history.
    in.pasteboardDeniedEmptyState.reset();
    EXPECT_EQ(PopupEmptyState::choose(in, {}).identifier, "velmora-popup.empty-state");
}

// A history whose database needs the user's attention is not called empty: the list says what
// is wrong instead; a search, a filter and denied clipboard reads still say their own.
TEST(PopupEmptyStateChoice, ANoticeOfTheHistoryDatabaseTakesThePlainEmptyStatesPlace) {
    HistoryStoreAttention unopened;
    unopened.kind = HistoryStoreAttention::Kind::clipsDoNotOpen;
    unopened.unopenedClips = 1000;

    auto in = emptyInputs();
    // Stays set to the end of the test. The search, the filter and the denial are then switched on
    // one after another, each after the one before is taken back, so every later check shows a
    // single state winning over the notice.
    in.historyStoreAttention = unopened;
    const auto told = PopupEmptyState::choose(in, {});
    EXPECT_EQ(told.identifier, "velmora-popup.history-store-notice");
    EXPECT_EQ(told.title, "Velmora can't open 1000 of its clips");
    EXPECT_EQ(told.message, unopened.message());
    EXPECT_NE(told.message.find("1000 clips in history.sqlite can't be opened"), std::string::npos);
    EXPECT_FALSE(told.action.has_value());

    in.searchText = "invoice";
    EXPECT_EQ(PopupEmptyState::choose(in, {}).identifier, "velmora-popup.no-results");
    in.searchText.clear();
    in.categoryFilter = PopupFilterCategory::images;
    EXPECT_EQ(PopupEmptyState::choose(in, {}).identifier, "velmora-popup.no-category-results");
    in.categoryFilter = PopupFilterCategory::all;
    in.pasteboardDeniedPlacement = PasteboardDeniedPlacement::emptyState;
    in.pasteboardDeniedEmptyState = PasteboardAccessPolicy::emptyState(PasteboardAccessBehaviorSnapshot::alwaysDeny);
    EXPECT_EQ(PopupEmptyState::choose(in, {}).identifier, "velmora-popup.pasteboard-denied-state");
}

// A measure where every hint is 10 wide per character of its keys and description.
double fakeIdealWidth(const PopupFooterHints::Layout& layout) {
    // Works on the hints of both groups together, so the sums below do not depend on which side a
    // hint stands.
    const auto hints = layout.allHints();
    double width = 40 + layout.minimumSpacer; // the status cluster and the space before it
    // A hint described as "Actions" costs 70 for that word, and 10 more for each character of its
    // keys.
    for (const auto& hint : hints) width += 10.0 * static_cast<double>(hint.keys.size() + hint.description.size());
    // Gaps lie between hints, so the eight hints of the widest row take seven: 7 * 8 = 56. The
    // check for an empty list is needed because size() - 1 is unsigned and would wrap round to a
    // huge number.
    if (!hints.empty()) width += layout.hintSpacing * static_cast<double>(hints.size() - 1);
    // Two groups side by side cost one unit and one more gap. With either side empty nothing is
    // added.
    if (!layout.leadingHints.empty() && !layout.trailingHints.empty()) width += 1 + layout.hintSpacing;
    return width;
}

TEST(PopupFooterLayout, NarrowingFirstTightensThenDropsHintsThenKeepsTheClusterAlone) {
    const auto candidates = PopupFooterHints::candidates();
    ASSERT_EQ(candidates.size(), 6u);
    std::vector<double> widths;
    for (const auto& c : candidates) widths.push_back(fakeIdealWidth(c));
    // Each candidate must be strictly narrower than the one before it. If it were as wide or
    // wider, the earlier one would fit wherever it fits, and a search for the first that fits
    // would pass it over.
    for (std::size_t i = 1; i < widths.size(); ++i) EXPECT_LT(widths[i], widths[i - 1]) << "candidate " << i;

    std::vector<std::size_t> shown;
    // Shrinks from 10 above the widest row in steps of 1. Only changes are recorded, so the list 0
    // to 5 proves that every candidate gets its turn and that none comes back. The last one has
    // neither hints nor spacer and measures 40; below that nothing fits, and it still stands.
    for (double width = widths[0] + 10; width > 0; width -= 1) {
        const auto chosen = PopupFooterHints::firstFitting(candidates, width, fakeIdealWidth);
        if (shown.empty() || shown.back() != chosen) shown.push_back(chosen);
    }
    EXPECT_EQ(shown, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(candidates[0].hintSpacing, 8);
    EXPECT_EQ(candidates[1].hintSpacing, 4);
    // The gap does not shrink steadily: it is 8, then 4, but 6 again at the fourth candidate. Only
    // the measured width of the whole row tells which one is narrower.
    EXPECT_EQ(candidates[3].hintSpacing, 6);
    EXPECT_EQ(candidates[5].minimumSpacer, 0);
}

TEST(PopupFooterLayout, HintsOfEachRowInOrder) {
    // Reduces the hints to their descriptions, so these checks cover which hints a row has and
    // their order, but not the key labels.
    auto descriptions = [](const std::vector<KeyboardShortcutHintModel>& hints) {
        std::vector<std::string> out;
        for (const auto& h : hints) out.push_back(h.description);
        return out;
    };
    const auto c = PopupFooterHints::candidates();
    EXPECT_EQ(descriptions(c[0].leadingHints),
              (std::vector<std::string>{"Navigate", "Quick paste", "Paste", "Close", "Preview"}));
    EXPECT_EQ(descriptions(c[0].trailingHints), (std::vector<std::string>{"Pin/Unpin", "Actions", "Rename"}));
    // Index 2 is the first one checked here with fewer hints: "Quick paste", "Close", "Pin/Unpin"
    // and "Rename" are gone. Index 4 gives up "Navigate" as well.
    EXPECT_EQ(descriptions(c[2].allHints()), (std::vector<std::string>{"Navigate", "Paste", "Preview", "Actions"}));
    EXPECT_EQ(descriptions(c[4].allHints()), (std::vector<std::string>{"Paste", "Preview", "Actions"}));
    EXPECT_TRUE(c[5].allHints().empty());
    const auto s = PopupFooterHints::selectionCandidates();
    EXPECT_EQ(descriptions(s[0].allHints()), (std::vector<std::string>{"Paste All", "Actions"}));
    EXPECT_EQ(descriptions(s[1].allHints()), (std::vector<std::string>{"Actions"}));
    // When nothing fits the last candidate stands.
    EXPECT_EQ(PopupFooterHints::firstFitting(s, 1, fakeIdealWidth), 1u);
}

TEST(PopupFooterLayout, SelectionRowFromTwoClipsWithCountInTextAndLabel) {
    EXPECT_FALSE(PopupFooterHints::showsSelectionRow(0));
    EXPECT_FALSE(PopupFooterHints::showsSelectionRow(1));
    EXPECT_TRUE(PopupFooterHints::showsSelectionRow(2));
    EXPECT_EQ(PopupFooterHints::selectionCountText(12), "12 selected");
    // The label writes its keys with spaces, "Shift Enter", whereas the hints' spoken text below
    // keeps the plus sign.
    EXPECT_EQ(PopupFooterHints::selectionAccessibilityLabel(3),
              "3 items selected. Press Shift Enter to paste all, or Ctrl K for actions.");
}

TEST(KeyboardShortcutHintText, ReadsAsOneSentenceWithTheDescriptionInLowerCase) {
    // The sentence is put together mechanically as "Press", the keys, "to" and the description in
    // lower case. Nothing is fitted to the grammar, so "Actions" reads "to actions".
    const std::vector<std::pair<KeyboardShortcutHintModel, std::string>> rows{
        {PopupFooterHints::pin(), "Press Ctrl+P to pin/unpin"},
        {PopupFooterHints::actions(), "Press Ctrl+K to actions"},
        {PopupFooterHints::paste(), "Press Enter to paste"},
        {PopupFooterHints::navigate(), "Press \u2191\u2193 to navigate"},
        {PopupFooterHints::pasteAll(), "Press Shift+Enter to paste all"},
    };
    for (const auto& [hint, text] : rows) EXPECT_EQ(hint.spokenText(), text);
}

} // namespace
} // namespace velmora
