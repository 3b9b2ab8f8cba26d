/*
 * Checks the rules behind the popup's filter menu: which types and labels it offers, when it is
 * enabled, what its pill and spoken texts say, and which sections it shows. The rules are called
 * as static functions on plain values, so most cases are table rows with a reason that is printed
 * on failure. Two conditions run through the tables: an active filter stays listed after its items
 * are gone, and custom label names are hidden while the screen is observed.
 */
#include "app/popup/PopupFilterMenuRules.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

using Labels = std::vector<std::string>;
using Type = PopupFilterCategory;
using Rules = PopupFilterMenuRules;

// Marks what the pill shortened, so a test sees that the label went through the facet rule.
std::string shortened(std::string_view label) { return "<" + std::string(label) + ">"; }

// One input with three expected lists. The native and custom lists together hold the same labels
// as the offered list, each in the offered order.
struct LabelListCase {
    const char* why;
    Labels available;
    std::optional<std::string> active;
    Labels offered;
    Labels native;
    Labels custom;
};

TEST(FilterMenuRulesTests, LabelListsSplitBuiltInFromCustom) {
    const std::vector<LabelListCase> cases = {
        {"built-in only, kept in the given order", {"Notes", "Code"}, std::nullopt, {"Notes", "Code"},
         {"Notes", "Code"}, {}},
        {"an active label no longer offered is added and everything sorted", {"Notes", "Z"}, "A", {"A", "Notes", "Z"},
         {"Notes"}, {"A", "Z"}},
        {"an active label on offer changes nothing", {"Z", "A"}, "Z", {"Z", "A"}, {}, {"Z", "A"}},
        {"a built-in name in another case is custom", {"notes", "Notes"}, std::nullopt, {"notes", "Notes"},
         {"Notes"}, {"notes"}},
        {"no labels at all", {}, std::nullopt, {}, {}, {}},
    };
    // Sorting happens only when the active label has to be added: "A" joins {"Notes", "Z"} and
    // gives {"A", "Notes", "Z"}, while {"Z", "A"} with "Z" active keeps its order. The comparison
    // with built-in names is case-sensitive, so "notes" lands among the custom labels.
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::allOfferedLabels(c.available, c.active), c.offered) << c.why;
        EXPECT_EQ(Rules::nativeMenuLabels(c.available, c.active), c.native) << c.why;
        EXPECT_EQ(Rules::customLabels(c.available, c.active), c.custom) << c.why;
    }
}

TEST(FilterMenuRulesTests, OfferedTypesKeepTheCurrentTypeAfterItLeftTheHistory) {
    // The result follows a fixed type order, not the input's: links is passed before text but
    // comes out after it.
    EXPECT_EQ(Rules::offeredTypes({Type::all, Type::links, Type::text}, Type::all),
              (std::vector<Type>{Type::all, Type::text, Type::links}));
    // Images is missing from the available types but is the current filter. Without it the menu
    // could not show the active choice.
    EXPECT_EQ(Rules::offeredTypes({Type::all, Type::text}, Type::images),
              (std::vector<Type>{Type::all, Type::text, Type::images}));
    EXPECT_EQ(Rules::offeredTypes({}, Type::all), (std::vector<Type>{Type::all}));
}

TEST(FilterMenuRulesTests, TheMenuIsDisabledOnlyWhenNothingCanBeNarrowed) {
    struct Case {
        const char* why;
        Rules::Inputs inputs;
        bool canNarrow;
    };
    // Builds the inputs from the four values that matter here and leaves the other fields at their
    // defaults.
    auto inputs = [](std::vector<Type> types, Labels labels, Type type, std::optional<std::string> label) {
        Rules::Inputs in;
        in.availableTypes = std::move(types);
        in.availableLabels = std::move(labels);
        in.typeFilter = type;
        in.labelFilter = std::move(label);
        return in;
    };
    const std::vector<Case> cases = {
        {"one kind of clip, no labels", inputs({Type::all, Type::text}, {}, Type::all, std::nullopt), false},
        {"two kinds of clip", inputs({Type::all, Type::text, Type::links}, {}, Type::all, std::nullopt), true},
        {"a label on offer", inputs({Type::all, Type::text}, {"Notes"}, Type::all, std::nullopt), true},
        {"a filter is set", inputs({Type::all}, {}, Type::code, std::nullopt), true},
        {"a label filter is set", inputs({Type::all}, {}, Type::all, "Gone"), true},
    };
    // The entry "all" does not count as a kind: {all, text} is one kind and cannot be narrowed,
    // {all, text, links} can. An active filter enables the menu by itself, since otherwise the
    // user could not clear it.
    for (const auto& c : cases) EXPECT_EQ(Rules::canNarrow(c.inputs), c.canNarrow) << c.why;
    // The third argument says whether the history can be narrowed. When it is false, both texts
    // explain why the menu is unavailable instead of describing the filters.
    EXPECT_EQ(Rules::accessibilityDescription(Type::all, std::nullopt, false, false),
              "Filter clipboard items. Unavailable \u2014 clipboard history holds only one kind of item.");
    EXPECT_EQ(Rules::helpText(Type::all, std::nullopt, false, false),
              "Nothing to filter yet \u2014 copy an image, link or file and this becomes available");
}

// Expected pill and texts for one pair of filters. The summary passes through the shortening
// function and so carries the angle brackets; the other texts hold the full label.
struct PillCase {
    const char* why;
    Type type;
    std::optional<std::string> label;
    bool observed;
    std::optional<std::string> summary;
    PopupFilterTint tint;
    std::string symbol;
    std::string value;
    std::string description;
    std::string help;
};

TEST(FilterMenuRulesTests, ThePillAndItsTextsFollowBothFilters) {
    const std::vector<PillCase> cases = {
        {"no filter", Type::all, std::nullopt, false, std::nullopt, PopupFilterTint::none,
         "line.3.horizontal.decrease.circle", "All", "Filter clipboard items. No filter active.",
         "Filter by type or category"},
        {"type and label", Type::code, "Prompts", false, "Code \u00b7 <Prompts>", PopupFilterTint::purple,
         "line.3.horizontal.decrease.circle.fill", "Code \u00b7 Prompts",
         "Filter clipboard items. Type: Code. category: Prompts.",
         "Filtered by type: Code and category: Prompts. Click to change."},
        {"label only", Type::all, "Links", false, "<Links>", PopupFilterTint::accent, "sparkles", "Links",
         "Filter clipboard items. category: Links.", "Filtered by category: Links. Click to change."},
        {"type only", Type::images, std::nullopt, false, "Images", PopupFilterTint::pink, "photo", "Images",
         "Filter clipboard items. Type: Images.", "Filtered by type: Images. Click to change."},
        {"snippets", Type::snippets, std::nullopt, false, "Snippets", PopupFilterTint::green, "text.quote", "Snippets",
         "Filter clipboard items. Type: Snippets.", "Filtered by type: Snippets. Click to change."},
        {"a custom label while the screen is shared", Type::all, "Tax 2024", true, "<Custom category>",
         PopupFilterTint::accent, "sparkles", "Custom category", "Filter clipboard items. category: Custom category.",
         "Filtered by category: Custom category. Click to change."},
        {"a built-in label stays readable while shared", Type::files, "Notes", true, "Files \u00b7 <Notes>",
         PopupFilterTint::brown, "line.3.horizontal.decrease.circle.fill", "Files \u00b7 Notes",
         "Filter clipboard items. Type: Files. category: Notes.",
         "Filtered by type: Files and category: Notes. Click to change."},
    };
    // With both filters set, the tint comes from the type and the symbol is the general filled
    // one; with a single filter, the symbol is that filter's own. While observed, "Tax 2024" is
    // replaced before shortening, which gives "<Custom category>", so the name does not reach any
    // of the texts. The built-in "Notes" is left readable.
    for (const auto& c : cases) {
        EXPECT_EQ(Rules::summary(c.type, c.label, c.observed, shortened), c.summary) << c.why;
        EXPECT_EQ(Rules::tint(c.type, c.label), c.tint) << c.why;
        EXPECT_EQ(Rules::summarySymbol(c.type, c.label), c.symbol) << c.why;
        EXPECT_EQ(Rules::accessibilityValue(c.type, c.label, c.observed), c.value) << c.why;
        EXPECT_EQ(Rules::accessibilityDescription(c.type, c.label, true, c.observed), c.description) << c.why;
        EXPECT_EQ(Rules::helpText(c.type, c.label, true, c.observed), c.help) << c.why;
        // The expected value is computed from the row: a type other than "all" or a present label
        // counts as filtering.
        EXPECT_EQ(Rules::isFiltering(c.type, c.label), c.type != Type::all || c.label) << c.why;
    }
}

TEST(FilterMenuRulesTests, TheMenuSectionsFollowTheLabelsAndTheScreen) {
    struct Case {
        const char* why;
        Labels labels;
        bool observed;
        bool canSave;
        Rules::Content expected;
    };
    // The same types are used in every case, so the differences between the expected sections come
    // from labels, observation and the save option.
    const auto types = std::vector<Type>{Type::all, Type::text};
    const std::vector<Case> cases = {
        {"built-in and custom labels", {"Notes", "Tax"}, false, true, {types, {"Notes"}, true, false, true}},
        {"custom labels only: the item's section carries the header", {"Tax"}, false, false,
         {types, {}, true, true, false}},
        {"custom labels only, screen shared: no label part at all", {"Tax"}, true, false, {types, {}, false, false, false}},
        {"built-in only: no custom item", {"Code", "Links"}, false, false, {types, {"Code", "Links"}, false, false, false}},
    };
    // The three flags that end each expected value tell whether the custom item is shown, whether
    // its section carries the header, and whether the search can be saved. "Tax" alone gives true,
    // true, false; once the screen is observed, the same label gives three times false, so not
    // even the existence of custom labels shows.
    for (const auto& c : cases) {
        Rules::Inputs inputs;
        inputs.availableTypes = types;
        inputs.availableLabels = c.labels;
        inputs.isObserved = c.observed;
        inputs.canSaveSearch = c.canSave;
        EXPECT_EQ(Rules::content(inputs), c.expected) << c.why;
    }
}

} // namespace
} // namespace velmora::testing
