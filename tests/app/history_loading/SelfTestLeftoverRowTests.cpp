#include "tests/app/history_loading/LoadingFixture.hpp"

#include "app/selftest/SelfTestHistory.hpp"
#include "app/selftest/SelfTestJournal.hpp"
#include "platform/foundation/Uuid.hpp"

#include <gmock/gmock.h>

#include <fstream>
#include <optional>

namespace velmora::testing {
namespace {

using ::testing::Contains;
using ::testing::Not;

class SelfTestLeftoverRowTest : public LoadingFixture {
protected:
    std::filesystem::path journalPath() const { return folder / SelfTestJournal::fileName; }

    SelfTestLeftovers::Seams seams() {
        const SelfTestHistory::History history{manager->history(), parts->removal(), parts->removal(), *settings};
        return SelfTestHistory::leftoverSeams(history, journalPath(), storage.encryptedDataDirectory(),
                                              [](const std::map<std::string, std::string>&) {});
    }

    void startAgain() {
        useHistory(nullptr);
        runAll();
        useHistory(make(true));
        load();
    }

};

// A run killed as it removed its clip: Recently Deleted had taken the clip's payload, the removal
// of the clip's row had not reached the store. The next start makes no clip of that row, so the
// run's marker finds nothing; only the journal's note names it.
TEST_F(SelfTestLeftoverRowTest, TheRowOfARunsClipThatMakesNoClipIsRemovedAtTheNextStart) {
    struct Case {
        std::string id;
        // What is left where the payload was: nothing, or bytes that do not open.
        std::optional<std::string> payloadLeft;
    };
    const std::vector<Case> cases{{"payload-gone", std::nullopt}, {"payload-unreadable", "not sealed"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        useHistory(nullptr);
        runAll();
        const std::string marker = "SELFTEST-" + Uuid::random().uuidString();
        VelmoraItem run = fullClip(c.id, 900);
        run.content = marker;
        run.preview.text = marker;
        writeHistory({fullClip("kept", 100), run});
        {
            SelfTestJournal journal(journalPath());
            ASSERT_TRUE(journal.recordMarker(marker));
            ASSERT_TRUE(journal.note(std::string(SelfTestLeftovers::runClipNotePrefix) + c.id, c.id));
        }
        const auto payload = storage.encryptedDataDirectory() / (c.id + ".enc");
        std::filesystem::remove(payload);
        if (c.payloadLeft) std::ofstream(payload, std::ios::binary) << *c.payloadLeft;

        startAgain();
        ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
        ASSERT_FALSE(manager->holdsCapturedItem(c.id));
        ASSERT_THAT(storedIDs(), Contains(c.id));

        auto sweep = spawn(main, SelfTestLeftovers::removeLeftovers(seams()));
        runAll();
        EXPECT_EQ(sweep.result(), SelfTestLeftovers::Outcome::undone);
        EXPECT_FALSE(parts->storeWriter().holdsHistoryRowInMemory(c.id));
        EXPECT_THAT(storedIDs(), Not(Contains(c.id)));
        EXPECT_FALSE(std::filesystem::exists(payload));
        EXPECT_FALSE(std::filesystem::exists(journalPath()));
        // Nothing else of the history is touched, and the next start finds the row gone too.
        EXPECT_TRUE(manager->holdsCapturedItem("kept"));
        startAgain();
        EXPECT_FALSE(parts->storeWriter().holdsHistoryRowInMemory(c.id));
        EXPECT_TRUE(manager->holdsCapturedItem("kept"));
    }
}

} // namespace
} // namespace velmora::testing
