#include "tests/app/popup/PopupFixture.hpp"

#include "app/popup/PopupDisplayList.hpp"
#include "app/popup/PopupDisplayListBuilder.hpp"
#include "app/popup/PopupListFilters.hpp"
#include "app/popup/PopupListPane.hpp"
#include "app/popup/PopupRowCaches.hpp"
#include "app/popup/PopupRowSlots.hpp"
#include "app/popup/PopupSelection.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"

#include <algorithm>

namespace velmora::testing {
namespace {

// 460 clips: every fourth an image, the next a link, every tenth from the
// eighth a snippet, the rest text; sizes repeat so ties fall to the id;
// three pinned clips of different kinds.
std::vector<VelmoraItem> displayListHistory() {
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 460; ++i) {
        char id[8];
        std::snprintf(id, sizeof id, "c%03d", i);
        VelmoraItem item = clip(id, 1000 + i, (i * 37) % 100);
        item.accessCount = i % 5;
        if (i % 10 == 7) {
            item.kind = ClipboardItemKind::authored;
        } else if (i % 4 == 0) {
            item.contentTypes = {ClipboardContentType::image};
            item.content.clear();
        } else if (i % 4 == 1) {
            item.contentTypes = {ClipboardContentType::url};
            item.content = "https://example.com/" + item.id;
        }
        if (i == 12 || i == 101 || i == 230) {
            item.isPinned = true;
            item.pinnedAt = Date(50.0 - i / 10.0);
        }
        items.push_back(item);
    }
    return items;
}

// The orders written out on their own, as the sort menu promises them.
bool displayListOracleBefore(PopupSortOrder order, const VelmoraItem& a, const VelmoraItem& b) {
    switch (order) {
    case PopupSortOrder::dateDescending:
        return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id < b.id;
    case PopupSortOrder::dateAscending:
        return a.timestamp != b.timestamp ? a.timestamp < b.timestamp : a.id < b.id;
    case PopupSortOrder::sizeDescending: return a.size != b.size ? a.size > b.size : a.id < b.id;
    case PopupSortOrder::sizeAscending: return a.size != b.size ? a.size < b.size : a.id < b.id;
    case PopupSortOrder::useDescending:
        if (a.accessCount != b.accessCount) return a.accessCount > b.accessCount;
        return a.timestamp != b.timestamp ? a.timestamp > b.timestamp : a.id < b.id;
    }
    return false;
}

bool displayListOracleMatches(PopupFilterCategory filter, const VelmoraItem& item) {
    if (filter == PopupFilterCategory::all) return true;
    if (item.isAuthored()) return filter == PopupFilterCategory::snippets;
    if (item.contentTypes.contains(ClipboardContentType::image)) return filter == PopupFilterCategory::images;
    if (item.contentTypes.contains(ClipboardContentType::url)) return filter == PopupFilterCategory::links;
    return filter == PopupFilterCategory::text;
}

class DisplayListTests : public PopupFixture {};

TEST_F(DisplayListTests, FiltersSortOrdersFoldAndWindowTable) {
    const auto history = displayListHistory();
    adopt(history);
    makeModel();
    const PopupFilterCategory filters[] = {PopupFilterCategory::all, PopupFilterCategory::text,
                                           PopupFilterCategory::images, PopupFilterCategory::snippets};
    for (PopupFilterCategory filter : filters) {
        for (PopupSortOrder order : allPopupSortOrders) {
            for (bool collapsed : {false, true}) {
                // Each case starts as the popup opens: window at its base, no filters.
                model->displayList().resetSessionFacetsForPopupOpen();
                model->displayList().setPinnedSectionCollapsed(collapsed);
                model->listPane().filters().setCategoryFilter(filter);
                model->listPane().filters().setSortOrder(order);
                ASSERT_EQ(model->displayList().renderWindow.get().size, 200);

                std::vector<VelmoraItem> pinned;
                std::vector<VelmoraItem> unpinned;
                for (const VelmoraItem& item : history) {
                    if (!displayListOracleMatches(filter, item)) continue;
                    (item.isPinned ? pinned : unpinned).push_back(item);
                }
                std::sort(pinned.begin(), pinned.end(),
                          [](const VelmoraItem& a, const VelmoraItem& b) { return *a.pinnedAt < *b.pinnedAt; });
                std::sort(unpinned.begin(), unpinned.end(), [order](const VelmoraItem& a, const VelmoraItem& b) {
                    return displayListOracleBefore(order, a, b);
                });

                for (int size : {200, 400}) {
                    const std::string label = std::string(rawValue(filter)) + " / " + std::string(rawValue(order)) +
                                              (collapsed ? " / folded / " : " / open / ") + std::to_string(size);
                    // Folded pins are fetched but hidden: the window widens by the history's three.
                    const std::size_t capacity = static_cast<std::size_t>(size) + (collapsed ? 3 : 0);
                    const std::size_t unpinnedTaken = std::min(unpinned.size(), capacity - std::min(capacity, pinned.size()));
                    std::vector<std::string> expected;
                    if (!collapsed) {
                        for (const auto& item : pinned) expected.push_back(item.id);
                    }
                    for (std::size_t i = 0; i < unpinnedTaken && expected.size() < static_cast<std::size_t>(size);
                         ++i) {
                        expected.push_back(unpinned[i].id);
                    }
                    EXPECT_EQ(shownIDs(), expected) << label;
                    EXPECT_EQ(model->displayList().pinnedItemCount.get(), static_cast<std::int64_t>(pinned.size()))
                        << label;
                    EXPECT_EQ(model->displayList().collapsedPinnedCount.get(),
                              collapsed ? static_cast<std::int64_t>(pinned.size()) : 0)
                        << label;

                    const std::size_t fetched = pinned.size() + unpinnedTaken;
                    std::int64_t count = static_cast<std::int64_t>(fetched);
                    bool exact = true;
                    if (fetched >= capacity) {
                        if (filter == PopupFilterCategory::all) {
                            count = 460;
                        } else {
                            exact = false;
                            if (collapsed) count = std::min<std::int64_t>(static_cast<std::int64_t>(pinned.size()) + size, count);
                        }
                    }
                    EXPECT_EQ(model->displayList().matchCount.get(), count) << label;
                    EXPECT_EQ(model->displayList().matchCountIsExact.get(), exact) << label;

                    const bool more = model->displayList().canShowMore();
                    EXPECT_EQ(more, fetched >= capacity) << label;
                    if (size == 200 && more) {
                        model->displayList().showMore();
                        ASSERT_EQ(model->displayList().renderWindow.get().size, 400) << label;
                    } else {
                        break;
                    }
                }
            }
        }
    }
}

TEST_F(DisplayListTests, ANewFilterBringsAGrownWindowBackToItsBase) {
    adopt(displayListHistory());
    makeModel(50);
    EXPECT_EQ(model->displayList().renderWindow.get().base, 50);
    EXPECT_EQ(model->displayList().displayItems().size(), 50u);
    model->displayList().showMore();
    model->displayList().showMore();
    EXPECT_EQ(model->displayList().renderWindow.get().size, 450);
    EXPECT_EQ(model->displayList().displayItems().size(), 450u);
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::text);
    EXPECT_EQ(model->displayList().renderWindow.get().size, 50);
    EXPECT_EQ(model->displayList().displayItems().size(), 50u);
}

TEST_F(DisplayListTests, EqualListsMoveTheGenerationButNotTheRevision) {
    adopt({clip("a", 3), clip("b", 2)});
    makeModel();
    const auto generation = model->displayList().displayItemsGeneration.get();
    const auto revision = model->displayList().displayRevision.get();
    model->displayList().forceRefresh();
    EXPECT_EQ(model->displayList().displayItemsGeneration.get(), generation + 1);
    EXPECT_EQ(model->displayList().displayRevision.get(), revision);
    adopt({clip("a", 3), clip("c", 2)});
    model->displayList().forceRefresh();
    EXPECT_EQ(model->displayList().displayRevision.get(), revision + 1);
}

TEST_F(DisplayListTests, RowCachesKeepTheLoadedClipsAndDropThoseThatLeft) {
    adopt({clip("stays", 3), clip("leaves", 2)});
    makeModel();
    const VelmoraItem stays = clip("stays", 3);
    const VelmoraItem leaves = clip("leaves", 2);
    for (const VelmoraItem* item : {&stays, &leaves}) {
        model->listPane().rowCaches().classifiedRowContent(*item);
        ASSERT_TRUE(model->listPane().rowCaches().rowShapeCacheHit(*item).has_value()) << item->id;
    }
    adopt({clip("stays", 3), clip("new", 4)});
    model->displayList().forceRefresh();
    EXPECT_TRUE(model->listPane().rowCaches().rowShapeCacheHit(stays).has_value());
    EXPECT_FALSE(model->listPane().rowCaches().rowShapeCacheHit(leaves).has_value());
}

TEST_F(DisplayListTests, SelectionFollowsItsClipOrFallsBackToTheSameRow) {
    adopt({clip("a", 5), clip("b", 4), clip("c", 3), clip("d", 2)});
    makeModel();
    model->selection().setSelectedIndex(2);
    EXPECT_EQ(model->selection().selectedItemID(), "c");
    // A newer clip pushes c down one row: the highlight follows it.
    adopt({clip("new", 9), clip("a", 5), clip("b", 4), clip("c", 3), clip("d", 2)});
    model->displayList().forceRefresh();
    EXPECT_EQ(model->selection().selectedIndex(), 3);
    EXPECT_EQ(model->selection().selectedItemID(), "c");
    // c and d go: the highlight stays on the same row, clamped to the last one.
    adopt({clip("new", 9), clip("a", 5), clip("b", 4)});
    model->displayList().forceRefresh();
    EXPECT_EQ(model->selection().selectedIndex(), 2);
    EXPECT_EQ(model->selection().selectedItemID(), "b");
    adopt({});
    model->displayList().forceRefresh();
    EXPECT_EQ(model->selection().selectedIndex(), 0);
    EXPECT_EQ(model->selection().selectedItemID(), std::nullopt);
    EXPECT_EQ(model->displayList().matchCount.get(), 0);
    EXPECT_TRUE(model->displayList().matchCountIsExact.get());
}

TEST_F(DisplayListTests, MultiSelectionIsPrunedToTheRowsShown) {
    adopt({clip("a", 5), clip("b", 4), snippet("s", 3)});
    makeModel();
    model->selection().toggleMultiSelection(model->displayList().displayItems()[0]);
    model->selection().toggleMultiSelection(model->displayList().displayItems()[2]);
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"a", "s"}));
    model->listPane().filters().setCategoryFilter(PopupFilterCategory::snippets);
    EXPECT_EQ(model->selection().multiSelectedItemIDs.get(), (std::set<std::string>{"s"}));
}

TEST_F(DisplayListTests, QuickPasteNumbersCountOnlyShownUnpinnedRows) {
    std::vector<VelmoraItem> items;
    for (int i = 0; i < 12; ++i) items.push_back(clip("u" + std::to_string(i), 100 - i));
    items.push_back(pinnedClip("p", 1, 1));
    adopt(items);
    makeModel();
    EXPECT_EQ(model->listPane().rowSlots().quickSelectPosition(model->displayList().displayItems()[0]), std::nullopt)
        << "pinned";
    EXPECT_EQ(model->listPane().rowSlots().quickSelectPosition(model->displayList().displayItems()[1]), 1);
    EXPECT_EQ(model->listPane().rowSlots().quickSelectPosition(model->displayList().displayItems()[9]), 9);
    EXPECT_EQ(model->listPane().rowSlots().quickSelectPosition(model->displayList().displayItems()[10]), std::nullopt);
    // Slots come from the whole history: the pinned clip first.
    EXPECT_EQ(model->listPane().rowSlots().slot(model->displayList().displayItems()[0]), 1);
    EXPECT_EQ(model->listPane().rowSlots().slot(model->displayList().displayItems()[1]), 2);
    EXPECT_EQ(model->listPane().rowSlots().slot(model->displayList().displayItems()[9]), std::nullopt);
}

TEST_F(DisplayListTests, CategoryLabelsMatchByClipLabelOrByRuleForClipsWithoutSecrets) {
    VelmoraItem labelled = clip("labelled", 9);
    labelled.contentRuleCategory = "  Invoices ";
    VelmoraItem byRule = clip("byRule", 8);
    byRule.content = "invoice 2024-17";
    VelmoraItem secretByRule = clip("secretByRule", 7);
    secretByRule.content = "invoice with a key";
    VelmoraItem sensitive = clip("sensitive", 6);
    sensitive.content = "invoice flagged";
    sensitive.metadata = ClipboardMetadata("sensitive", "text", Date(6), 10, "", 0, std::nullopt, std::nullopt,
                                           std::nullopt, std::nullopt, std::nullopt, true, std::nullopt);
    adopt({labelled, byRule, secretByRule, sensitive, clip("other", 5)});
    rules.categories = {"Invoices"};
    rules.queriesByCategory["Invoices"] = {FacetedQuery::parse("invoice")};
    HeuristicSecretRegistry::shared().registerText(secretByRule.content);
    makeModel();
    model->listPane().filters().setAICategoryFilter("Invoices");
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"labelled", "byRule"}));
    EXPECT_FALSE(model->displayList().matchCountIsExact.get() && model->displayList().matchCount.get() != 2);
}

TEST_F(DisplayListTests, SearchResultsAreKeptOnlyForKnownClipsAndTheirFacets) {
    VelmoraItem picture = clip("picture", 8);
    picture.contentTypes = {ClipboardContentType::image};
    adopt({clip("a", 9), picture, pinnedClip("pinned", 7, 3)});
    semanticAnswers["invoice"] = {"a", "gone", "picture", "pinned"};
    semanticDelay = std::chrono::milliseconds(0);
    makeModel();
    type("invoice");
    main.advance(std::chrono::milliseconds(300));
    runAll();
    main.advance(std::chrono::milliseconds(1));
    runAll();
    // The clip the history no longer knows is dropped; pinned matches come first.
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"pinned", "a", "picture"}));
    EXPECT_EQ(model->displayList().matchCount.get(), 3);
    type("is:image invoice");
    main.advance(std::chrono::milliseconds(300));
    runAll();
    main.advance(std::chrono::milliseconds(1));
    runAll();
    EXPECT_EQ(semanticQueries.back(), "invoice");
    EXPECT_EQ(shownIDs(), (std::vector<std::string>{"picture"}));
}

TEST_F(DisplayListTests, PureHelpersTable) {
    struct QuickCase {
        std::optional<std::string> characters;
        PopupKeyModifiers modifiers;
        std::optional<int> expected;
    };
    const QuickCase quick[] = {
        {"5", {.ctrl = true}, 5},
        {"1", {.ctrl = true}, 1},
        {"9", {.ctrl = true, .capsLock = true}, 9},
        {"5", {.ctrl = true, .shift = true}, std::nullopt},
        {"5", {.ctrl = true, .alt = true}, std::nullopt},
        {"5", {.ctrl = true, .super = true}, std::nullopt},
        {"0", {.ctrl = true}, std::nullopt},
        {"12", {.ctrl = true}, std::nullopt},
        {"a", {.ctrl = true}, std::nullopt},
        {std::nullopt, {.ctrl = true}, std::nullopt},
        {"5", {}, std::nullopt},
    };
    for (const auto& c : quick) {
        EXPECT_EQ(PopupDisplayListBuilder::quickPastePosition(c.characters, c.modifiers), c.expected)
            << c.characters.value_or("<none>");
    }

    struct LabelCase {
        std::optional<std::string> rule;
        std::optional<std::string> metadata;
        std::optional<std::string> expected;
    };
    const LabelCase labels[] = {
        {" other ", std::nullopt, std::nullopt},
        {"OTHER", std::nullopt, std::nullopt},
        {"  ", "Work", std::nullopt},
        {std::nullopt, " Work\n", "Work"},
        {"Code", "Work", "Code"},
        {std::nullopt, std::nullopt, std::nullopt},
    };
    for (const auto& c : labels) {
        VelmoraItem item = clip("x", 1);
        item.contentRuleCategory = c.rule;
        if (c.metadata) {
            item.metadata = ClipboardMetadata("x", "text", Date(1), 1, "", 0, std::nullopt, std::nullopt,
                                              std::nullopt, c.metadata, std::nullopt, std::nullopt, std::nullopt);
        }
        EXPECT_EQ(PopupDisplayListBuilder::aiLabel(item), c.expected) << c.rule.value_or("<none>");
    }

    EXPECT_EQ(PopupDisplayListBuilder::renderWindowQueryKey("abc", PopupFilterCategory::images, std::nullopt),
              "abc\x1Fimages\x1F");
    for (PopupSortOrder order : allPopupSortOrders) {
        EXPECT_EQ(popupSortOrderFromRawValue(rawValue(order)), order);
    }
    EXPECT_EQ(popupSortOrderFromRawValue("newest first"), std::nullopt);
}

} // namespace
} // namespace velmora::testing
