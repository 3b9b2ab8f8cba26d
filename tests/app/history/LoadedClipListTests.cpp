#include "app/history/LoadedClipList.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipboardHistoryPolicy.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

VelmoraItem loadedClipOf(const std::string& id, double time, const std::string& text) {
    VelmoraItem item;
    item.id = id;
    item.content = text;
    item.preview.text = text;
    item.checksum = "sum-" + text;
    item.timestamp = Date(time);
    item.size = static_cast<std::int64_t>(text.size());
    return item;
}

// Every field of every clip, in order: what the list must equal.
std::vector<std::string> encodedClips(const std::vector<VelmoraItem>& list) {
    std::vector<std::string> texts;
    for (const VelmoraItem& item : list) texts.push_back(item.encode());
    return texts;
}
std::vector<std::string> encodedClips(const ClipHistory& history) { return encodedClips(history.copyOfItems()); }

struct LoadedClipsFixture {
    static constexpr std::int64_t cap = 30;
    LoadedClipsFixture() {
        ClipboardHistoryPolicy::Configuration configuration;
        configuration.maxHistoryItems = cap;
        policy = ClipboardHistoryPolicy(configuration);
        for (int i = 0; i < 25; ++i) history.insert(loadedClipOf("c" + std::to_string(i), 100 + i, "text " + std::to_string(i)), policy);
    }
    std::shared_ptr<const std::vector<VelmoraItem>> read() {
        return loaded.current(history.items(), history.listRevision(),
                              [this](std::uint64_t since) { return history.loadedIDsTouchedSince(since); });
    }
    std::size_t position(const std::string& id) const { return static_cast<std::size_t>(*history.indexOf(id)); }

    ClipHistory history;
    ClipboardHistoryPolicy policy;
    LoadedClipList loaded;
    double clock = 1000;
};

// Each change the history makes to its loaded clips, read by the popup's list after it:
// the list equals the history's clips field by field, whether it was brought up to date
// from what the change touched or copied again; a change that keeps the order of the
// others is brought up to date, copying only the clips it touched; and a list a reader
// still holds from before the change reads as it did.
TEST(LoadedClipListTests, ABroughtUpToDateListIsTheListCopiedWhole) {
    struct Case {
        const char* change;
        std::function<void(LoadedClipsFixture&)> apply;
        // Whether the list follows by an update, and how many clips it copies then.
        bool updated;
        std::int64_t copied;
    };
    const std::vector<Case> cases = {
        {"a new copy", [](LoadedClipsFixture& f) { f.history.insert(loadedClipOf("new", f.clock, "fresh"), f.policy); }, true, 1},
        {"copies past the item limit evict the oldest",
         [](LoadedClipsFixture& f) {
             for (int i = 0; i < 8; ++i) {
                 f.history.insert(loadedClipOf("over" + std::to_string(i), f.clock + i, "more " + std::to_string(i)), f.policy);
             }
         },
         true, 8},
        {"a repeated copy promotes the clip",
         [](LoadedClipsFixture& f) {
             const std::size_t at = f.position("c3");
             f.history.modify(at, [&f](VelmoraItem& item) { item.lastAccessed = Date(f.clock); });
             f.history.modify(at, [](VelmoraItem& item) { item.accessCount += 1; });
             f.history.sort(f.policy);
         },
         false, 0},
        {"a pin",
         [](LoadedClipsFixture& f) {
             const std::size_t at = f.position("c10");
             f.history.modify(at, [&f](VelmoraItem& item) {
                 item.isPinned = true;
                 item.pinnedAt = Date(f.clock);
             });
             f.history.sort(f.policy);
         },
         false, 0},
        {"a deletion", [](LoadedClipsFixture& f) { f.history.remove({"c7", "c20", "absent"}); }, true, 0},
        {"a clip replaced by its edit",
         [](LoadedClipsFixture& f) {
             VelmoraItem edited = f.history.at(f.position("c12"));
             edited.content = "edited text";
             edited.title = "a title";
             f.history.replace(f.position("c12"), edited);
         },
         true, 1},
        {"a clip given another id",
         [](LoadedClipsFixture& f) { f.history.modify(f.position("c2"), [](VelmoraItem& item) { item.id = "renamed"; }); }, true,
         1},
        {"several changes between two readings",
         [](LoadedClipsFixture& f) {
             f.history.insert(loadedClipOf("one", f.clock, "one"), f.policy);
             f.history.remove({"c1"});
             f.history.modify(f.position("c5"), [](VelmoraItem& item) { item.note = "noted"; });
             f.history.insert(loadedClipOf("two", f.clock + 1, "two"), f.policy);
         },
         true, 3},
        {"the list replaced whole",
         [](LoadedClipsFixture& f) {
             std::vector<VelmoraItem> kept;
             for (int i = 0; i < 5; ++i) kept.push_back(loadedClipOf("k" + std::to_string(i), 50 + i, "kept"));
             f.history.replaceLoaded(kept);
         },
         false, 0},
    };
    for (const Case& c : cases) {
        for (const bool readerHoldsTheOldList : {false, true}) {
            SCOPED_TRACE(std::string(c.change) + (readerHoldsTheOldList ? ", the old list held" : ""));
            LoadedClipsFixture f;
            std::shared_ptr<const std::vector<VelmoraItem>> held = f.read();
            const std::vector<std::string> heldBefore = encodedClips(*held);
            if (!readerHoldsTheOldList) held.reset();
            const LoadedClipList::Work before = f.loaded.work();
            c.apply(f);
            const auto list = f.read();
            EXPECT_EQ(encodedClips(*list), encodedClips(f.history));
            const LoadedClipList::Work& after = f.loaded.work();
            EXPECT_EQ(after.updates - before.updates, c.updated ? 1 : 0);
            EXPECT_EQ(after.wholeCopies - before.wholeCopies, c.updated ? 0 : 1);
            if (c.updated) {
                EXPECT_EQ(after.clipsCopiedByUpdates - before.clipsCopiedByUpdates, c.copied);
            }
            if (held) {
                EXPECT_EQ(encodedClips(*held), heldBefore);
            }
            // The same revision read again is the same list.
            EXPECT_EQ(f.read(), list);
        }
    }
}

// A reader further behind than the history remembers, or one that asks for a revision
// it never had, gets the whole list copied again, never a list that lost a change.
TEST(LoadedClipListTests, ChangesTooFarBackAreReadWhole) {
    LoadedClipsFixture f;
    f.read();
    for (int i = 0; i < 80; ++i) f.history.insert(loadedClipOf("n" + std::to_string(i), f.clock + i, "n"), f.policy);
    const LoadedClipList::Work before = f.loaded.work();
    EXPECT_EQ(encodedClips(*f.read()), encodedClips(f.history));
    EXPECT_EQ(f.loaded.work().wholeCopies - before.wholeCopies, 1);
    EXPECT_FALSE(f.history.loadedIDsTouchedSince(0).has_value());
    EXPECT_EQ(f.history.loadedIDsTouchedSince(f.history.listRevision()), std::vector<std::string>{});
}

} // namespace
} // namespace velmora
