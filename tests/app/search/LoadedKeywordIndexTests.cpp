#include "app/history/HistoryNotices.hpp"
#include "app/search/ScaleEnvelopeProbe.hpp"
#include "tests/app/history_operations/OperationsFixture.hpp"

#include <functional>

namespace velmora {
namespace {

using Ids = std::vector<std::string>;

// A manager with no history files, so that its search goes through the keyword
// index of the loaded clips, which the process-wide cache keeps by the list's
// revision.
class LoadedKeywordIndexTest : public testing::OperationsFixture {
protected:
    void SetUp() override {
        OperationsFixture::SetUp();
        ScaleEnvelopeProbe::clearKeywordIndex();
    }
    void TearDown() override { ScaleEnvelopeProbe::clearKeywordIndex(); }

    void buildWithoutFiles() {
        manager = nullptr;
        parts.reset();
        HistoryComponents::Inputs dependencies{main,         writeQueue, clock,
                                               *settings,    center,     encryption,
                                               storage,      opener,     std::make_unique<HeaderTableIndex>(),
                                               search,       companions, ledgers,
                                               std::nullopt, false};
        arrange(dependencies);
        parts = std::make_unique<HistoryComponents>(std::move(dependencies));
        manager = &parts->manager();
        runAll();
        addText("A", 10, "alpha report");
        addText("B", 20, "bravo report");
        addText("C", 30, "charlie report");
        ASSERT_FALSE(parts->storePaging().storeIsUsable());
    }

    Ids found(const std::string& query) {
        return testing::idsOf(await(parts->storeSearch().searchHistoryStore(query, 50, nullptr, {})));
    }

    // The cached index of the loaded clips, when it is valid for the list as it is now.
    std::shared_ptr<UnlockScopedKeywordIndex> cachedIndex() {
        const std::vector<VelmoraItem> loaded(manager->clipboardItems().begin(), manager->clipboardItems().end());
        return ScaleEnvelopeProbe::warmIndex(loaded, manager->clipListRevision());
    }

    VelmoraItem item(const std::string& id) {
        for (const auto& clip : manager->clipboardItems()) {
            if (clip.id == id) return clip;
        }
        ADD_FAILURE() << "not loaded: " << id;
        return {};
    }
};

// Each change that can change what a search finds gives the list a new
// revision, and the search after it finds the clips as they are now. The
// queries look for a clip whose position or text the change moved, so an index
// kept from before the change would miss i
TEST_F(LoadedKeywordIndexTest, EveryChangeOfTheLoadedClipsInvalidatesTheCachedIndex) {
    struct Case {
        const char* name;
        std::function<void()> change;
        std::string query;
        Ids expected;
        // A lock leaves the clips as they were; the index goes because it held their text in clear.
        bool locksTheVault = false;
    };
    const std::vector<Case> cases = {
        {"a clip inserted ahead", [this] { addText("D", 40, "delta memo"); }, "alpha", {"A"}},
        {"a clip deleted ahead",
         [this] { EXPECT_EQ(await(parts->removal().deleteClip(item("C"))), HistoryClipDeletion::Result::deleted); },
         "alpha",
         {"A"}},
        {"a clip's text edited",
         [this] {
             (void)await(parts->snippets().updateItemContent(
                 "B", "bravo yankee", std::nullopt, HistorySnippets::CategoryEdit::keepCurrent(), false, std::nullopt));
         },
         "yankee",
         {"B"}},
        {"a clip retitled",
         [this] { (void)await(parts->annotations().retitleItem("A", "zulu title")); },
         "zulu",
         {"A"}},
        {"a clip pinned to the front", [this] { manager->togglePin(item("A")); }, "alpha", {"A"}},
        {"the history cleared", [this] { (void)await(parts->removal().clearHistory(false)); }, "report", {}},
        {"the clips reloaded",
         [this] {
             VelmoraItem xray = testing::clip("X", 50);
             xray.content = "xray memo";
             manager->adoptLoadedItems({xray, item("A")});
         },
         "alpha",
         {"A"}},
        {"the vault locked", [this] { center.post(HistoryNotices::vaultDidLock); }, "bravo", {"B"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        buildWithoutFiles();
        const Ids first = found(c.query);
        const auto revision = manager->clipListRevision();
        const auto before = cachedIndex();
        ASSERT_NE(before, nullptr);
        // A second search of the unchanged list uses the same index.
        EXPECT_EQ(found(c.query), first);
        EXPECT_EQ(cachedIndex(), before);

        c.change();
        runAll();
        if (c.locksTheVault) {
            EXPECT_EQ(before->trigramCount(), 0u);
        } else {
            EXPECT_NE(manager->clipListRevision(), revision);
        }
        EXPECT_EQ(found(c.query), c.expected);
    }
}

} // namespace
} // namespace velmora
