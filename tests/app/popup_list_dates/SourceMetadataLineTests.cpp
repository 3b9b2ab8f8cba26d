/*
 * Checks which parts of a clip's metadata line appear and what they say: the relative time, then
 * either the snippet label or the source application with its icon, label and tooltip.
 * sourceLineItem builds the clips, and each test wraps one in a SourceMetadataLine with a fixed
 * reference time, then reads the line's answers. The last test covers the identifiers made from a
 * prefix and an optional index.
 */
#include "app/model/VelmoraItem.hpp"
#include "app/popup/list/SourceMetadataLine.hpp"
#include "tests/app/popup_list_dates/DatesTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Value = std::optional<std::string>;

// Initialized before main, so before the test environment sets the default zone. That is fine
// because localDate is given its zone by name.
const Date lineNow = dates_test::berlin(2025, 6, 18, 15, 0);

// Makes a captured clip unless told otherwise. Without metadata the application and identifier
// arguments are ignored.
VelmoraItem sourceLineItem(bool hasMetadata, Value application, Value bundleIdentifier,
                           ClipboardItemKind kind = ClipboardItemKind::captured) {
    VelmoraItem item;
    item.id = "clip";
    item.content = "hello";
    // 300 seconds before lineNow, which is where the expected "5 min. ago" comes from.
    item.timestamp = lineNow.addingTimeInterval(-300);
    item.kind = kind;
    if (hasMetadata) {
        item.metadata = ClipboardMetadata("clip", "public.utf8-plain-text", item.timestamp, 5, "abc", 0, std::nullopt,
                                          std::move(application), std::move(bundleIdentifier), std::nullopt,
                                          std::nullopt, std::nullopt, std::nullopt);
    }
    return item;
}

TEST(SourceMetadataLine, ShowsTheTimeThenASnippetLabelOrTheSourceApplication) {
    struct Case {
        const char* name;
        VelmoraItem item;
        bool showsTimestamp;
        bool showsAnything;
        bool snippet;
        Value application;
        Value iconIdentity;
        const char* label;
        const char* tooltip;
    };
    // A name that is blank after trimming hides the whole source, even beside a usable identifier.
    // A blank identifier only takes away the icon's identity. For an authored clip the snippet
    // label replaces the source: the application is still reported, but the icon identity, label
    // and tooltip stay empty.
    const Case cases[] = {
        {"no metadata, no time", sourceLineItem(false, {}, {}), false, false, false, {}, {}, "", ""},
        {"no metadata, with time", sourceLineItem(false, {}, {}), true, true, false, {}, {}, "", ""},
        {"a name of spaces", sourceLineItem(true, " \t\n", "org.kde.kate"), false, false, false, {}, {}, "", ""},
        {"a known application", sourceLineItem(true, " Firefox\n", " org.mozilla.firefox "), false, true, false,
         "Firefox", "org.mozilla.firefox", "from Firefox", "From Firefox"},
        {"no identity for the icon", sourceLineItem(true, "Kate", {}), true, true, false, "Kate", {}, "from Kate",
         "From Kate"},
        {"a blank identity", sourceLineItem(true, "Kate", "  "), true, true, false, "Kate", {}, "from Kate",
         "From Kate"},
        {"a snippet naming an application",
         sourceLineItem(true, "Firefox", "org.mozilla.firefox", ClipboardItemKind::authored), false, true, true,
         "Firefox", {}, "", ""},
        {"a snippet without metadata", sourceLineItem(false, {}, {}, ClipboardItemKind::authored), false, true, true,
         {}, {}, "", ""},
    };
    for (const auto& c : cases) {
        const SourceMetadataLine line(c.item, c.showsTimestamp, "popup-item-row", 2, lineNow);
        EXPECT_EQ(line.showsAnything(), c.showsAnything) << c.name;
        EXPECT_EQ(line.showsSnippetLabel(), c.snippet) << c.name;
        // Having an application is not enough to show it, since a snippet that names one shows its
        // own label instead.
        EXPECT_EQ(line.showsSourceApplication(), !c.snippet && c.application.has_value()) << c.name;
        EXPECT_EQ(line.sourceApplication(), c.application) << c.name;
        // The static lookup, which needs no line, must give the same trimmed name as the line
        // does.
        EXPECT_EQ(SourceMetadataLine::resolvedSourceApplication(c.item), c.application) << c.name;
        EXPECT_EQ(line.sourceBundleIdentifier(), c.iconIdentity) << c.name;
        EXPECT_EQ(line.sourceLabelText(), c.label) << c.name;
        EXPECT_EQ(line.sourceTooltip(), c.tooltip) << c.name;
        if (c.showsTimestamp) {
            EXPECT_EQ(line.timestampText(), "5 min. ago") << c.name;
            EXPECT_EQ(line.timestampAccessibilityLabel(), "Created 5 min. ago") << c.name;
        } else {
            // A hidden time is absent rather than an empty text.
            EXPECT_EQ(line.timestampText(), std::nullopt) << c.name;
        }
    }
}

TEST(SourceMetadataLine, TheTimeIsRelativeToTheGivenReference) {
    const VelmoraItem item = sourceLineItem(true, "Kate", {});
    // 0.4 s after the clip's own time falls within the first second, which reads as "now";
    // measured from lineNow the same clip would read "5 min. ago".
    const SourceMetadataLine line(item, true, "popup-item-row", 0, item.timestamp.addingTimeInterval(0.4));
    EXPECT_EQ(line.timestampText(), "now");
    EXPECT_EQ(line.timestampAccessibilityLabel(), "Created now");
}

TEST(SourceMetadataLine, IdentifiersEndInTheIndexOnlyWhenGiven) {
    const VelmoraItem item = sourceLineItem(true, "Kate", "org.kde.kate");
    struct Case {
        std::string prefix;
        std::optional<int> index;
        const char* icon;
        const char* snippet;
    };
    // Index 0 still adds ".0"; only a missing index drops the suffix, so zero must not be treated
    // as none.
    const Case cases[] = {
        {"popup-item-row", 3, "popup-item-row.source-icon.3", "popup-item-row.snippet-label.3"},
        {"popup-item-row", 0, "popup-item-row.source-icon.0", "popup-item-row.snippet-label.0"},
        {"popup-item-row", std::nullopt, "popup-item-row.source-icon", "popup-item-row.snippet-label"},
        {"detail", 12, "detail.source-icon.12", "detail.snippet-label.12"},
    };
    for (const auto& c : cases) {
        const SourceMetadataLine line(item, false, c.prefix, c.index, lineNow);
        // Both identifiers are given whatever the line shows: this clip is captured and has no
        // snippet label, yet that label's identifier is still formed.
        EXPECT_EQ(line.sourceIconIdentifier(), c.icon);
        EXPECT_EQ(line.snippetLabelIdentifier(), c.snippet);
    }
}

} // namespace
} // namespace velmora
