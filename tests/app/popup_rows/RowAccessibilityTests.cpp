#include "tests/app/popup_rows/RowFixture.hpp"

#include "app/popup/list/ClipboardFormatters.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"

namespace velmora::testing {
namespace {

TEST(RowAccessibility, TitleNamesThePlaceAndTheContent) {
    RowCase first = RowCase::text("hello world");
    EXPECT_EQ(first.row().accessibilityTitle(), "Clipboard item 1, hello world");

    RowCase snippet = RowCase::text("Dear team,");
    snippet.snippet().titled(" Greeting ");
    snippet.inputs.index = 2;
    EXPECT_EQ(snippet.row().accessibilityTitle(), "Snippet 3, Greeting, Dear team,");
}

TEST(RowAccessibility, ContentDescriptionNeverSpeaksWhatTheRowHides) {
    const std::string awsKey = "AKIAABCDEFGHIJKLMNOP";
    struct DescriptionCase {
        const char* name;
        std::function<RowCase()> make;
        std::string expected;
    };
    const DescriptionCase cases[] = {
        {"awaiting its scan", [] { RowCase r = RowCase::text("pw"); r.awaitingScan(); return r; }, "Loading preview"},
        {"redacted secret keeps its title", [&] { RowCase r = RowCase::text(awsKey); r.titled("AWS").redactedSecret(); return r; },
         "AWS, Contains a detected secret; the secret is hidden"},
        {"shared screen hides the title and the secret",
         [&] { RowCase r = RowCase::text(awsKey); r.titled("AWS").redactedSecret().screenShared(); return r; },
         "Content hidden because screen sharing is active"},
        {"awaiting while shared", [] { RowCase r = RowCase::text("pw"); r.awaitingScan().screenShared(); return r; },
         "Content hidden because screen sharing is active"},
        {"revealed secret with a level",
         [&] { RowCase r = RowCase::text(awsKey); r.item.id = "a11y-key"; r.inputs.isSecret = true; return r; },
         "Sensitive clipboard content, api key"},
        {"revealed secret without a level",
         [] { RowCase r = RowCase::text("correct horse"); r.item.id = "a11y-none"; r.inputs.isSecret = true; return r; },
         "correct horse"},
        {"image is its size, never its name",
         [] { RowCase r = RowCase::image("holiday.png", 2048); r.titled("Beach"); return r; },
         "Beach, Image, " + ByteCountFormatter::formatFileSize(2048)},
    };
    for (const auto& c : cases) {
        RowCase row = c.make();
        EXPECT_EQ(row.row().accessibilityContentDescription(), c.expected) << c.name;
    }
}

TEST(RowAccessibility, LongContentIsCutAtFiveThousandCharacters) {
    RowCase exact = RowCase::text(std::string(5000, 'a'));
    EXPECT_EQ(exact.row().accessibilityContentDescription(), std::string(5000, 'a'));
    RowCase longer = RowCase::text(std::string(4999, 'a') + "\u00e9b");
    EXPECT_EQ(longer.row().accessibilityContentDescription(), std::string(4999, 'a') + "\u00e9\u2026");
}

TEST(RowAccessibility, ValueListsTheRowsStateInOrder) {
    RowCase row = RowCase::text("body");
    row.fromApp("  Terminal ").pinned(3);
    row.inputs.quickSelectPosition = 2;
    row.inputs.pasteStackOrdinal = 1;
    row.item.note = "remember";
    row.inputs.searchResultID = Uuid::random();
    row.inputs.searchScore = 0.876;
    const std::string created = "Created " + ClipboardFormatters::relativeTime(row.item.timestamp, row.inputs.now);
    EXPECT_EQ(row.row().buildAccessibilityValue(),
              created + ", From Terminal, Pinned, Quick-paste Ctrl Alt 3, In paste stack, next to paste, Has a note, "
                        "Search match: 87 percent");

    RowCase plain = RowCase::text("body");
    plain.snippet().fromApp("Terminal");
    plain.inputs.slot = 4;
    plain.inputs.quickSelectPosition = 5;
    plain.inputs.pasteStackOrdinal = 2;
    plain.item.note = "hidden while shared";
    plain.inputs.isScreenObscured = true;
    EXPECT_EQ(plain.row().buildAccessibilityValue(),
              "Created " + ClipboardFormatters::relativeTime(plain.item.timestamp, plain.inputs.now) +
                  ", Snippet, Quick-paste Ctrl 5, In paste stack, position 2");

    RowCase secret = RowCase::text("AKIAABCDEFGHIJKLMNOP");
    secret.item.id = "a11y-value-key";
    secret.inputs.isSecret = true;
    EXPECT_NE(secret.row().buildAccessibilityValue().find(", Sensitivity: API Key"), std::string::npos);
    secret.inputs.isAwaitingScan = true;
    EXPECT_EQ(secret.row().buildAccessibilityValue().find("Sensitivity"), std::string::npos);

    RowCase nonFinite = RowCase::text("body");
    nonFinite.inputs.searchResultID = Uuid::random();
    nonFinite.inputs.searchScore = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(nonFinite.row().buildAccessibilityValue().find("Search match"), std::string::npos);
}

TEST(RowAccessibility, HintAndActionsFollowPressPinAndEdit) {
    RowCase row = RowCase::text("body");
    row.inputs.index = 5;
    PopupRowAccessibility accessibility = row.row().accessibility();
    EXPECT_EQ(accessibility.identifier, "popup-item-row.5");
    EXPECT_EQ(accessibility.hint, "Pastes this clip");
    EXPECT_TRUE(accessibility.pressEnabled);
    std::vector<std::string> names;
    for (const auto& action : accessibility.actions) names.push_back(action.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Pin", "Show Info", "Edit", "Rename", "Delete", "Show Actions"}));
    EXPECT_EQ(accessibility.actions[4].action, PopupItemAction::plain(PopupItemAction::Kind::deleteItem));
    EXPECT_EQ(accessibility.actions[0].route, PopupRowAccessibilityAction::Route::togglePin);

    RowCase pinnedFile = RowCase::file("/tmp/a.txt");
    pinnedFile.item.contentTypes.insert(ClipboardContentType::text);
    pinnedFile.pinned();
    pinnedFile.inputs.pressPastes = false;
    pinnedFile.inputs.isRenaming = true;
    pinnedFile.inputs.isSelected = true;
    accessibility = pinnedFile.row().accessibility();
    names.clear();
    for (const auto& action : accessibility.actions) names.push_back(action.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Unpin", "Show Info", "Rename", "Delete", "Show Actions"}));
    EXPECT_EQ(accessibility.hint, "Copies this clip");
    EXPECT_FALSE(accessibility.pressEnabled);
    EXPECT_TRUE(accessibility.isSelected);
}

} // namespace
} // namespace velmora::testing
