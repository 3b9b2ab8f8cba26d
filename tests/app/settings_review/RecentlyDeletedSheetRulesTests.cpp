/*
 * Checks the rules behind the Recently Deleted sheet without a window, a manager or stored files.
 * Most tests are small tables of inputs and expected results, passed to static functions of the
 * sheet model: row order, type labels, erase titles, the notices after a restore or an erase, and
 * the text of a preview cell. The last test instead drives one preview store through a fixed
 * sequence of calls, because what it keeps depends on the order of want, finish and disappear.
 */
#include "app/history/RecentlyDeletedRow.hpp"
#include "app/settings/RecentlyDeletedList.hpp"
#include "tests/app/history/HistoryTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using Sheet = RecentlyDeletedSheetModel;
using Type = ClipboardContentType;

// Builds a bin row whose clip takes the fixed numbers 3 and 7, which come back as Date(3) and size
// 7 in the row comparison below. Just the id and the removal time vary, so a difference in order
// can come from nothing else.
RecentlyDeletedRow removedRow(const std::string& id, double removedAt) {
    return RecentlyDeletedRow{testing::rowOf(testing::clip(id, 3, 7)), "original-" + id, Date(removedAt),
                              RecentlyDeletedRow::Reason::deleted};
}

TEST(RecentlyDeletedSheetRules, RowsAreListedLatestRemovalFirstAndTiesKeepTheBinsOrder) {
    // Removal times are 10, 20, 30 and 20. The latest, 30, must come first and 10 last; the two
    // rows at 20 must stay as they stand in the bin, tie-1 before tie-2, so the sort has to be
    // stable.
    const std::vector<RecentlyDeletedRow> bin = {removedRow("old", 10), removedRow("tie-1", 20),
                                                 removedRow("newest", 30), removedRow("tie-2", 20)};
    std::vector<std::string> order;
    for (const auto& row : Sheet::rows(bin)) order.push_back(row.id);
    EXPECT_EQ(order, (std::vector<std::string>{"newest", "tie-1", "tie-2", "old"}));
    const auto first = Sheet::rows(bin).front();
    // The whole row is compared at once: id, type label, size, the clip's own date and the removal
    // date. Swapping the two dates would show here, since 3 and 30 differ.
    EXPECT_EQ(first, (Sheet::Row{"newest", "Text", 7, Date(3), Date(30)}));
}

TEST(RecentlyDeletedSheetRules, TheTypeLabelTakesThePreferredTypeElseTheFirst) {
    // The position in the list does not decide when a preferred type is present: file then image
    // gives "Image", and html then color gives "Color". An empty list must still give a label,
    // "Unknown".
    const struct {
        std::vector<Type> types;
        std::string label;
    } cases[] = {
        {{}, "Unknown"},
        {{Type::image, Type::text}, "Text"},
        {{Type::file, Type::image}, "Image"},
        {{Type::html, Type::color}, "Color"},
        {{Type::html, Type::rtf}, "Rich Text"},
        {{Type::richText}, "Rich Text"},
        {{Type::url, Type::webLink}, "URL"},
        {{Type::code, Type::custom}, "Custom"},
        {{Type::mixed}, "Mixed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Sheet::typeLabel(c.types), c.label);
    }
}

TEST(RecentlyDeletedSheetRules, TheEraseTitleCountsClipsInPlainDigits) {
    // The first member is the set of chosen ids, or nullopt when the whole bin is to be emptied,
    // and that picks the wording. The number comes from the separate count, not from the set:
    // three ids with a count of 2 give "2 clips". A count of 1200 is printed without a grouping
    // mark.
    const struct {
        Sheet::PendingErase erase;
        std::string title;
    } cases[] = {
        {{std::set<std::string>{"a"}, 1}, "Erase 1 clip from Recently Deleted?"},
        {{std::set<std::string>{"a", "b", "c"}, 2}, "Erase 2 clips from Recently Deleted?"},
        {{std::nullopt, 1}, "Empty Recently Deleted and erase 1 clip?"},
        {{std::nullopt, 1200}, "Empty Recently Deleted and erase 1200 clips?"},
    };
    for (const auto& c : cases) EXPECT_EQ(Sheet::eraseConfirmationTitle(c.erase), c.title);
}

TEST(RecentlyDeletedSheetRules, TheRestoreNoticeNamesWhatStayedBehindInOrder) {
    // Each reason for staying behind has its own sentence. They are joined by one space in a fixed
    // order: trimmed, unreadable, then unsaved.
    const std::string trimmed2 =
        "2 not restored: older than every clip Maximum items keeps. Raise Maximum items in History Limits to restore "
        "them.";
    const std::string unreadable1 = "1 not restored: the stored copy could not be read.";
    const std::string unsaved3 = "3 could not be saved to disk, so they also stay here. Choose Restore again to retry.";
    // The outcome's numbers are restored, trimmed, unreadable and unsaved clips, in that order.
    // {1, 2, 1, 0} therefore yields two sentences, with "2 not restored" first, while {5, 0, 0, 0}
    // yields no notice at all because nothing stayed behind.
    const struct {
        Sheet::RestoreOutcome outcome;
        std::optional<std::string> notice;
    } cases[] = {
        {{0, 0, 0, 0}, std::nullopt},
        {{5, 0, 0, 0}, std::nullopt},
        {{1, 2, 1, 0}, trimmed2 + " " + unreadable1},
        {{0, 0, 0, 3}, unsaved3},
        {{0, 2, 1, 3}, trimmed2 + " " + unreadable1 + " " + unsaved3},
    };
    for (const auto& c : cases) EXPECT_EQ(Sheet::notice(c.outcome), c.notice);
}

TEST(RecentlyDeletedSheetRules, AnEraseThatLeftFilesBehindSaysSo) {
    EXPECT_EQ(Sheet::eraseNotice(HistoryErasureOutcome{}), std::nullopt);
    // One id in the first list gives the singular wording, two give the plural in both halves of
    // the sentence. With both lists empty there is nothing to report, hence nullopt rather than an
    // empty text.
    EXPECT_EQ(Sheet::eraseNotice(HistoryErasureOutcome{{"a"}, {}}),
              "1 clip was removed from Recently Deleted, but its stored copy could not be erased from this computer.");
    EXPECT_EQ(Sheet::eraseNotice(HistoryErasureOutcome{{"a", "b"}, {}}),
              "2 clips were removed from Recently Deleted, but their stored copies could not be erased from this "
              "computer.");
}

TEST(RecentlyDeletedSheetRules, ACellShowsTheMaskedFormUnlessThePolicyOnlyFlagsSecrets) {
    using Policy = SecretRedactionPolicy;
    // A preview holds the clear text, a masked form if there is one, and the byte count of the
    // clear text: 10 + 1 + 6 = 17 here. Both texts have a second line, so the cases also show that
    // a cell stops at the first line break.
    const RecentlyDeletedPreviews::Preview plain{"first line\nsecond", std::nullopt, 17};
    const RecentlyDeletedPreviews::Preview secret{"token sk-live-1234\nmore", "token ••••••••••••\nmore", 23};
    struct Case {
        const RecentlyDeletedPreviews::Preview* preview;
        Policy policy;
        RedactedPreviewPresentation shown;
    };
    // The flag in the expected result tells whether the masked form is the one shown. It stays
    // false for a plain text under any policy listed, and for a secret under flagOnly, where the
    // clear first line appears. A row with no preview yet gives an empty text.
    const Case cases[] = {
        {nullptr, Policy::redactPreview, {"", false}},
        {&plain, Policy::redactPreview, {"first line", false}},
        {&plain, Policy::flagOnly, {"first line", false}},
        {&secret, Policy::redactPreview, {"token ••••••••••••", true}},
        {&secret, Policy::doNotStore, {"token ••••••••••••", true}},
        {&secret, Policy::flagOnly, {"token sk-live-1234", false}},
    };
    for (const Case& c : cases) {
        // The first case has no preview, so the failure message must test the pointer before
        // reading its text.
        EXPECT_EQ(Sheet::displayedPreview(c.preview, c.policy), c.shown)
            << (c.preview ? c.preview->text : "none") << " / " << rawValue(c.policy);
    }
}

TEST(RecentlyDeletedPreviewStore, AResultIsKeptOnlyWhileItsRowStillWantsIt) {
    RecentlyDeletedPreviews store;
    std::vector<std::string> told;
    store.setShownChangeHandler([&told](const std::string& id) { told.push_back(id); });
    const RecentlyDeletedPreviews::Preview preview{"text", std::nullopt, 4};

    // A result for a row that never asked is dropped, and the handler is not called for it either,
    // as the check after want confirms.
    store.finish("a", preview);
    EXPECT_TRUE(store.shown().empty()) << "never asked for";
    store.want("a");
    EXPECT_TRUE(told.empty()) << "wanting redraws nothing";
    // A read that found nothing leaves nothing to show but does not end the request: the next
    // finish for the same id is still accepted without a second want.
    store.finish("a", std::nullopt);
    EXPECT_TRUE(store.shown().empty());
    store.finish("a", preview);
    ASSERT_NE(store.preview("a"), nullptr);
    EXPECT_EQ(store.preview("a")->text, "text");

    // Leaving removes both the kept preview and the request. That is why the finish that follows
    // is ignored, as it would be for a read still under way when its row scrolled off.
    store.disappear("a");
    EXPECT_TRUE(store.shown().empty());
    EXPECT_TRUE(store.wanted().empty());
    store.finish("a", preview);
    EXPECT_TRUE(store.shown().empty()) << "a late read after the row left";
    // This id was never wanted or shown, yet its leaving is still reported, so a handler must cope
    // with ids it has nothing for.
    store.disappear("b");
    EXPECT_EQ(told, (std::vector<std::string>{"a", "a", "b"}));
}

} // namespace
} // namespace velmora
