// The texts of the hover card's details section and action bar.

#include "app/popup/hover/HoverCardDetailsModel.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Row = HoverCardDetailsModel::Row;
using Kind = HoverCardAction::Kind;

// Each test hands metadata to the static functions of HoverCardDetailsModel and compares the
// texts, row kinds and identifiers that come back. All of them start from plainDetails(), which
// sets the copy date and leaves the other fields at their defaults. The first two tests run tables
// and build fresh metadata for each case, so no value carries over to the next.
HoverCardMetadata plainDetails() {
    HoverCardMetadata metadata;
    metadata.copiedAt = Date(788'000'000);
    return metadata;
}

TEST(HoverCardDetails, CopyLineNamesDeviceBeforeApplicationAndSkipsEmptyNames) {
    // The date text comes from the model itself, so the expected strings hold whatever format the
    // date is written in. An empty date would let the comparisons pass with no date on the line,
    // hence the check first.
    const std::string date = HoverCardDetailsModel::copyLine(plainDetails());
    ASSERT_FALSE(date.empty());
    struct Case {
        std::optional<std::string> device;
        std::optional<std::string> app;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, std::nullopt, date},
        {"Laptop", "Editor", date + " on Laptop \xC2\xB7 Editor"},
        {std::nullopt, "Editor", date + " \xC2\xB7 Editor"},
        {"Laptop", std::nullopt, date + " on Laptop"},
        {"", "", date},
    };
    for (const auto& c : cases) {
        HoverCardMetadata metadata = plainDetails();
        metadata.originDeviceName = c.device;
        metadata.sourceAppName = c.app;
        EXPECT_EQ(HoverCardDetailsModel::copyLine(metadata), c.expected);
    }
}

TEST(HoverCardDetails, RowsShownOnlyWithSomethingToSay) {
    struct Case {
        const char* name;
        std::optional<PopupSize> size;
        std::int64_t accessCount;
        std::optional<std::string> note;
        std::vector<std::string> texts;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The texts are the rows after the copy line, in order: size, paste count, note. 1920.7 by
    // 1080.2 reads 1920 by 1080, so fractions are dropped; rounding would give 1921. A zero,
    // negative or infinite width gives no size row, and a count of zero or less gives no paste
    // row.
    const std::vector<Case> cases = {
        {"nothing", std::nullopt, 0, std::nullopt, {}},
        {"fractional size", PopupSize{1920.7, 1080.2}, 0, std::nullopt, {"1920 \xC3\x97 1080 px"}},
        {"zero size", PopupSize{0, 10}, 0, std::nullopt, {}},
        {"negative size", PopupSize{-5, 10}, 0, std::nullopt, {}},
        {"infinite size", PopupSize{inf, 10}, 0, std::nullopt, {}},
        {"pasted once", std::nullopt, 1, std::nullopt, {"Pasted once"}},
        {"pasted often", std::nullopt, 12, std::nullopt, {"Pasted 12 times"}},
        {"negative count", std::nullopt, -3, std::nullopt, {}},
        {"empty note", std::nullopt, 0, std::string(), {}},
        {"note",
         PopupSize{10, 20},
         2,
         std::string("for the review"),
         {"10 \xC3\x97 20 px", "Pasted 2 times", "for the review"}},
    };
    for (const auto& c : cases) {
        HoverCardMetadata metadata = plainDetails();
        metadata.imagePixelSize = c.size;
        metadata.accessCount = c.accessCount;
        metadata.note = c.note;
        const auto rows = HoverCardDetailsModel::rows(metadata);
        // front() on an empty vector is undefined, so this has to end the test before the next
        // lines run.
        ASSERT_FALSE(rows.empty()) << c.name;
        EXPECT_EQ(rows.front().kind, Row::Kind::copyLine) << c.name;
        EXPECT_EQ(rows.front().accessibleLabel, "Copied " + rows.front().text) << c.name;
        std::vector<std::string> texts;
        // Starts at 1 because row 0 is the copy line, checked above.
        for (std::size_t i = 1; i < rows.size(); ++i) texts.push_back(rows[i].text);
        EXPECT_EQ(texts, c.texts) << c.name;
    }
}

TEST(HoverCardDetails, ActionButtonsShowTheFirstTwoWithTheirLabels) {
    HoverCardMetadata metadata = plainDetails();
    metadata.kindActions = {
        {Kind::togglePin, true}, {Kind::showInFinder}, {Kind::copy}, {Kind::edit}, {Kind::openLink}};
    const auto shown = HoverCardDetailsModel::shownActions(metadata);
    // Ends the test on a wrong size, since shown[0] and shown[1] are read below without a bounds
    // check.
    ASSERT_EQ(shown.size(), 2u);
    const auto unpin = HoverCardDetailsModel::button(shown[0]);
    EXPECT_EQ(unpin.label, "Unpin");
    EXPECT_EQ(unpin.symbol, "pin.slash");
    // The identifier ends in pin even while the label reads Unpin: it names the action, not the
    // state.
    EXPECT_EQ(unpin.identifier, "vavidiruz-popup.hover-preview.action.pin");
    EXPECT_EQ(HoverCardDetailsModel::button({Kind::togglePin, false}).label, "Pin");
    EXPECT_EQ(HoverCardDetailsModel::button(shown[1]).identifier,
              "vavidiruz-popup.hover-preview.action.show-in-finder");
    EXPECT_TRUE(HoverCardDetailsModel::shownActions(plainDetails()).empty());
    EXPECT_EQ(HoverCardDetailsModel::detailsButton().identifier, "vavidiruz-popup.hover-preview.details");
}

} // namespace
} // namespace velmora::testing
