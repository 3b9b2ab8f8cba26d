// history.sqlite damaged on disk, or refused by a full disk: the history is
// set aside and recovered, or opened again once space returns, and no copy
// is lost or shown as saved when it was not.

#include "app/history/HistoryStoreRepair.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The manager's history database with faults put in by the test: an open
// refused with a given failure (a full disk), or the next row write refused
// (a page found damaged while writing).
class FaultyOpener : public HistoryRowStoreOpener {
public:
    explicit FaultyOpener(HistoryRowStoreOpener& real) : real_(real) {}

    std::optional<HistoryStoreFailure> refuseOpens;
    std::optional<HistoryStoreFailure> refuseNextWrite;
    int opens = 0;

    std::shared_ptr<HistoryRowStore> open(const fs::path& databaseURL) override {
        ++opens;
        if (refuseOpens) throw *refuseOpens;
        return std::make_shared<Store>(real_.open(databaseURL), *this);
    }
    void destroyFiles(const fs::path& databaseURL) override { real_.destroyFiles(databaseURL); }

private:
    class Store : public HistoryRowStore {
    public:
        Store(std::shared_ptr<HistoryRowStore> real, FaultyOpener& owner) : real_(std::move(real)), owner_(owner) {}
        Task<HistoryRowWrite> upsertRow(ClipboardHistoryMetadata row, std::optional<VelmoraItem> overviewOf) override {
            if (auto failure = std::exchange(owner_.refuseNextWrite, std::nullopt)) throw *failure;
            Task<HistoryRowWrite> writing = real_->upsertRow(std::move(row), std::move(overviewOf));
            co_return co_await std::move(writing);
        }
        Task<std::int64_t> deleteRows(std::vector<std::string> ids) override {
            Task<std::int64_t> deleting = real_->deleteRows(std::move(ids));
            co_return co_await std::move(deleting);
        }
        Task<void> close() override {
            Task<void> closing = real_->close();
            co_await std::move(closing);
        }
        std::shared_ptr<HistoryStore> database() override { return real_->database(); }

    private:
        std::shared_ptr<HistoryRowStore> real_;
        FaultyOpener& owner_;
    };

    HistoryRowStoreOpener& real_;
};

Bytes fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void overwrite(const fs::path& path, std::size_t count) {
    std::fstream file(path, std::ios::binary | std::ios::in | std::ios::out);
    const std::string garbage = "overwritten by a faulty disk; ";
    for (std::size_t i = 0; i < count; ++i) file.put(garbage[i % garbage.size()]);
}

class HistoryStoreRepairTest : public LoadingFixture {
protected:
    HistoryStoreRepairTest() {
        raised = center.addObserver(ClipboardManager::historyStoreAttentionRaised,
                                    [this](const Notification&) { ++attentionRaised; });
    }

    std::unique_ptr<ClipboardManager> makeFaulty() { return make(true, {.through = &faulty}); }

    void restart() {
        manager.reset();
        runAll();
        manager = makeFaulty();
        load();
    }

    std::vector<std::string> heldIDs() const {
        std::vector<std::string> ids;
        for (const auto& item : manager->clipboardItems()) ids.push_back(item.id);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<std::string> sortedStoredIDs() const {
        auto ids = storedIDs();
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    std::vector<fs::path> filesStartingWith(std::string_view prefix) const {
        std::vector<fs::path> found;
        for (const auto& entry : fs::directory_iterator(folder.path())) {
            if (entry.path().filename().string().starts_with(prefix)) found.push_back(entry.path());
        }
        return found;
    }

    // The damaged databases set aside (their side files left out).
    std::vector<fs::path> setAsideDatabases() const {
        auto found = filesStartingWith(HistoryStoreRepair::prefix);
        std::erase_if(found, [](const fs::path& path) { return !path.filename().string().ends_with(".sqlite"); });
        return found;
    }

    // A copy made now, as capture hands it over; the outcome it was told.
    CopyOutcome copy(const std::string& id, double timestamp) {
        (void)await(manager->finalizeClipboardItemProcessing(fullClip(id, timestamp)));
        return manager->lastCopyOutcome.get()->outcome;
    }

    FaultyOpener faulty{opener};
    ObservationToken raised;
    int attentionRaised = 0;
};

struct Damage {
    const char* name;
    std::size_t bytes;
};

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

class DamagedDatabaseTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(DamagedDatabaseTest, ItIsSetAsideItsClipsRecoveredAndCopiesKeptAgain) {
    VelmoraItem pinned = fullClip("b", 200);
    pinned.isPinned = true;
    pinned.pinnedAt = Date(250);
    writeHistory({fullClip("a", 100), pinned, fullClip("c", 300)});
    overwrite(folder / "history.sqlite", GetParam().bytes);
    const Bytes damaged = fileBytes(folder / "history.sqlite");

    manager = makeFaulty();
    load();
    EXPECT_TRUE(manager->isHistoryLoaded());
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c"})) << "the clips the user saw are all there";
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c"})) << "and in a new history.sqlite";
    EXPECT_EQ(manager->clipboardItems().front().id, "b") << "still pinned, first";
    EXPECT_TRUE(manager->clipboardItems().front().isPinned);

    // The damaged file is kept under a clear name, byte for byte; the copy
    // that carried its rows is gone once they landed.
    const auto setAside = setAsideDatabases();
    ASSERT_EQ(setAside.size(), 1u);
    EXPECT_EQ(fileBytes(setAside.front()), damaged);
    EXPECT_TRUE(filesStartingWith(HistoryIndexCopies::prefix).empty());

    // Told once.
    EXPECT_EQ(attentionRaised, 1);
    const auto attention = manager->historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, ClipboardManager::HistoryStoreAttention::Kind::damagedFileSetAside);
    EXPECT_EQ(attention->recoveredClips, 3);
    EXPECT_EQ(attention->setAsideName, setAside.front().filename().string());
    EXPECT_NE(attention->message().find(attention->setAsideName), std::string::npos);
    manager->acknowledgeHistoryStoreAttention();
    EXPECT_FALSE(manager->historyStoreAttention.get().has_value()) << "seen, it goes";

    // Copies are kept again, across a restart, and nothing is told twice.
    EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
    restart();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(manager->historyStoreAttention.get().has_value());
    EXPECT_EQ(attentionRaised, 1);
    EXPECT_EQ(setAsideDatabases().size(), 1u);

    // A clear of the history (or a total erasure) takes the set-aside file too.
    (void)manager->removeQuarantinedHistoryIndexes();
    EXPECT_TRUE(filesStartingWith(HistoryStoreRepair::prefix).empty());
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDatabaseTest,
                         ::testing::Values(Damage{"HeaderOverwritten", 100}, Damage{"FirstPageOverwritten", 4096}),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

TEST_F(HistoryStoreRepairTest, ARowWithoutItsPayloadIsNotRecovered) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    await(storage.eraseStoredFile("b"));
    overwrite(folder / "history.sqlite", 100);
    manager = makeFaulty();
    load();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a"}));
    ASSERT_TRUE(manager->historyStoreAttention.get().has_value());
    EXPECT_EQ(manager->historyStoreAttention.get()->recoveredClips, 1);
}

TEST_F(HistoryStoreRepairTest, ADatabaseFoundDamagedByAWriteIsReplacedWithEveryClipHeld) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    manager = makeFaulty();
    load();
    ASSERT_EQ(heldIDs(), (std::vector<std::string>{"a", "b"}));
    faulty.refuseNextWrite = HistoryStoreFailure::sqliteError(SQLITE_CORRUPT);
    EXPECT_EQ(copy("c", 300).kind, CopyOutcome::Kind::saved) << "the copy lands in the new database";
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(setAsideDatabases().size(), 1u);
    EXPECT_EQ(attentionRaised, 1);
    restart();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c"}));
}

// A full disk at launch: the stored history cannot be read, the user is told
// so, and the history is opened again once space returns, at the next copy
// (true) or when the retry comes round (false). Copies made meanwhile reach
// the database.
class FullDiskTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<bool> {};

TEST_P(FullDiskTest, AHistoryTheDiskRefusedAtLaunchOpensAgainWhenSpaceReturns) {
    const bool atTheNextCopy = GetParam();
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    faulty.refuseOpens = HistoryStoreFailure::diskFull(SQLITE_FULL);
    manager = makeFaulty();
    load();
    EXPECT_FALSE(manager->isHistoryLoaded());
    ASSERT_TRUE(manager->historyStoreAttention.get().has_value()) << "an empty history is never shown silently";
    EXPECT_EQ(manager->historyStoreAttention.get()->kind, ClipboardManager::HistoryStoreAttention::Kind::unavailable);
    EXPECT_EQ(attentionRaised, 1);

    // Still full: the copy is told it was not saved, and the retries stay quiet.
    EXPECT_EQ(copy("c", 300).kind, CopyOutcome::Kind::failed);
    EXPECT_EQ(manager->unseenCopyFailure.get(), CopyFailure::historyWriteFailed);
    const int opensWhileFull = faulty.opens;
    main.advance(ClipboardManager::historyStoreReopenInterval);
    runAll();
    EXPECT_GT(faulty.opens, opensWhileFull) << "tried again";
    EXPECT_FALSE(manager->isHistoryLoaded());
    EXPECT_EQ(attentionRaised, 1);

    faulty.refuseOpens.reset();
    std::vector<std::string> expected = {"a", "b", "c"};
    if (atTheNextCopy) {
        EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
        expected.push_back("d");
    } else {
        main.advance(ClipboardManager::historyStoreReopenInterval);
        runAll();
    }
    EXPECT_TRUE(manager->isHistoryLoaded());
    EXPECT_FALSE(manager->historyStoreAttention.get().has_value());
    EXPECT_EQ(heldIDs(), expected) << "the stored history is shown with this session's copies";
    EXPECT_EQ(sortedStoredIDs(), expected) << "and this session's copies reached the database";
    restart();
    EXPECT_EQ(heldIDs(), expected);
}

INSTANTIATE_TEST_SUITE_P(SpaceReturns, FullDiskTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "AtTheNextCopy" : "WhenTheRetryComesRound");
                         });

} // namespace
} // namespace velmora::testing
