// history.sqlite damaged on disk, or refused by a full disk: the history is
// set aside and recovered, or opened again once space returns, and no copy
// is lost or shown as saved when it was not.

#include "app/history/HistoryStoreRecovery.hpp"
#include "app/history/CopyPayloadJournal.hpp"
#include "app/history/HistoryNotices.hpp"
#include "app/history/HistoryRowItems.hpp"
#include "app/history/HistoryStorePaging.hpp"
#include "app/history/HistoryStoreRepair.hpp"
#include "app/history/ImportBatchJournal.hpp"
#include "app/history/QuarantinedIndexRecovery.hpp"
#include "app/history/RecentlyDeletedFile.hpp"
#include "core/history/HistoryStoreSalvage.hpp"
#include "tests/app/history_loading/LoadingFixture.hpp"

#include <sqlite3.h>

#include <algorithm>
#include <fstream>
#include <map>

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
        raised = center.addObserver(HistoryNotices::historyStoreAttentionRaised,
                                    [this](const Notification&) { ++attentionRaised; });
    }

    std::unique_ptr<HistoryComponents> makeFaulty() { return make(true, {.through = &faulty}); }

    void restart() {
        useHistory(nullptr);
        runAll();
        useHistory(makeFaulty());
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
        return parts->copyOutcomes().lastCopyOutcome.get()->outcome;
    }

    // A clip whose payload was sealed when it was copied, as capture seals it.
    VelmoraItem clipSealedAt(const std::string& id, const std::string& text, double timestamp) {
        VelmoraItem item = clip(id, timestamp, static_cast<std::int64_t>(text.size()));
        item.content = text;
        item.preview.text = text;
        sealPayload(id, text, timestamp);
        return item;
    }

    // A payload file alone, sealed at `timestamp`.
    void sealPayload(const std::string& id, const std::string& text, double timestamp) {
        ClipboardData data;
        data.text = text;
        data.contentTypes = {ClipboardContentType::text};
        const std::string json = data.encode();
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        sealed.timestamp = Date(timestamp);
        await(storage.performDirectWrite(sealed, id));
    }

    // A payload file as copies and imports write it now: with the clip's own dates beside its content.
    void sealDatedPayload(const std::string& id, const std::string& text, double sealedAt, double capturedAt,
                          std::optional<double> modifiedAt) {
        ClipboardData data;
        data.text = text;
        data.contentTypes = {ClipboardContentType::text};
        data.capturedAt = Date(capturedAt);
        if (modifiedAt) data.contentModifiedAt = Date(*modifiedAt);
        sealText(id, data.encode(), sealedAt);
    }

    // A payload file's plaintext as it is, sealed at `sealedAt`.
    void sealText(const std::string& id, const std::string& json, double sealedAt) {
        auto sealed = encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        sealed.timestamp = Date(sealedAt);
        await(storage.performDirectWrite(sealed, id));
    }

    // The clips held, by id: their time and text.
    std::map<std::string, std::pair<double, std::string>> heldClips() const {
        std::map<std::string, std::pair<double, std::string>> held;
        for (const auto& item : manager->clipboardItems()) {
            held[item.id] = {item.timestamp.timeIntervalSinceReferenceDate(), item.content};
        }
        return held;
    }

    void cutTo(std::uintmax_t bytes) { fs::resize_file(folder / "history.sqlite", bytes); }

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

    useHistory(makeFaulty());
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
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
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::damagedFileSetAside);
    EXPECT_EQ(attention->recoveredClips(), 3);
    EXPECT_EQ(attention->setAsideName, setAside.front().filename().string());
    EXPECT_NE(attention->message().find(attention->setAsideName), std::string::npos);
    parts->storeRecovery().acknowledgeHistoryStoreAttention();
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value()) << "seen, it goes";

    // Copies are kept again, across a restart, and nothing is told twice.
    EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
    restart();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value());
    EXPECT_EQ(attentionRaised, 1);
    EXPECT_EQ(setAsideDatabases().size(), 1u);

    // A clear of the history (or a total erasure) takes the set-aside file too.
    (void)parts->launchLoad().removeSetAsideIndexCopies();
    EXPECT_TRUE(filesStartingWith(HistoryStoreRepair::prefix).empty());
}

INSTANTIATE_TEST_SUITE_P(Damages, DamagedDatabaseTest,
                         ::testing::Values(Damage{"HeaderOverwritten", 100}, Damage{"FirstPageOverwritten", 4096}),
                         [](const ::testing::TestParamInfo<Damage>& info) { return std::string(info.param.name); });

// A copy made while the launch loads, before the database is found damaged, has its own row to
// come: its payload file is neither made into a row again nor counted among the clips recovered.
TEST_F(HistoryStoreRepairTest, ACopyMadeBeforeTheDamageIsFoundIsNotCountedAsRecovered) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    overwrite(folder / "history.sqlite", 4096);

    useHistory(makeFaulty());
    const std::shared_ptr<CopyPayloadJournal> journal = parts->copyPayloadJournal();
    ASSERT_TRUE(journal);
    ASSERT_TRUE(journal->open("d"));
    EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
    journal->close("d");
    load();

    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::damagedFileSetAside);
    EXPECT_EQ(attention->recoveredClips(), 2) << "the copy was not recovered: it was kept";
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "d"}));
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "d"}));
}

// A row still readable whose payload file is gone holds no clip any more: it is not
// recovered, and the notice says so rather than leaving the clip out unmentioned.
TEST_F(HistoryStoreRepairTest, ARowWithoutItsPayloadIsNotRecoveredAndTheNoticeSaysSo) {
    writeHistory({fullClip("a", 100), fullClip("b", 200), fullClip("c", 300), fullClip("d", 400)});
    await(storage.eraseStoredFile("b"));
    await(storage.eraseStoredFile("c"));
    overwrite(folder / "history.sqlite", 100);
    useHistory(makeFaulty());
    load();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "d"}));
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->recoveredClips(), 2);
    EXPECT_EQ(attention->withoutPayload, 2);
    EXPECT_NE(attention->message().find("recovered 2 clips from it into a new history, and saves new copies again. 2 "
                                        "clips it lists could not be recovered: their payload files are missing."),
              std::string::npos)
        << attention->message();
    EXPECT_NE(attention->toolTip().find("2 clips recovered (2 from the damaged file), 2 could not be recovered"),
              std::string::npos)
        << attention->toolTip();
}

// Payload files removed beside a history.sqlite that reads whole: the rows stay, as they are
// all that is left of those clips, and the user is told their content is missing, as for rows
// whose key is gone, rather than finding out at a paste that does nothing.
TEST_F(HistoryStoreRepairTest, RowsWhosePayloadFilesAreGoneAreKeptAndTheUserIsTold) {
    writeHistory({fullClip("a", 100), fullClip("b", 200), fullClip("c", 300)});
    for (const char* id : {"a", "b", "c"}) await(storage.eraseStoredFile(id));
    useHistory(makeFaulty());
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c"})) << "the rows are kept";
    EXPECT_EQ(attentionRaised, 1);
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::clipsWithoutContent);
    EXPECT_EQ(attention->unopenedClips, 3);
    EXPECT_NE(attention->message().find("3 clips in history.sqlite lost their content: their payload files are "
                                        "missing from the data folder"),
              std::string::npos)
        << attention->message();
    EXPECT_NE(attention->message().find("can't be pasted or copied"), std::string::npos) << attention->message();
    // The popup's pages of the stored history show them as unavailable, not as clips to paste.
    const auto shown = await(parts->storePaging().pageFromHistoryStore(
        10, [](const VelmoraItem&) { return true; }, {}));
    ASSERT_EQ(shown.size(), 3u);
    for (const auto& item : shown) {
        EXPECT_EQ(item.preview.text, HistoryRowItems::contentMissingPreview) << item.id;
        EXPECT_EQ(item.title, std::optional<std::string>(HistoryRowItems::contentMissingPreview)) << item.id;
        EXPECT_TRUE(item.content.empty()) << item.id;
    }
    // Copies are saved as before, and the rows are still there at the next launch.
    EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
    restart();
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"d"}));
}

// The launch rebuilds only its window of newest clips from their payloads; the rows beyond it
// whose files are gone are found by the check of the payload folder. The notice counts them with
// the window's, and they show as unavailable, in pages as in searches. The folder is read again at
// each launch while such rows are left, so the count stays true after a restart; it comes down as
// they are deleted, and up as a paste finds another file gone.
TEST_F(HistoryStoreRepairTest, RowsBeyondTheLaunchWindowWhosePayloadFilesAreGoneAreCountedWithTheRest) {
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 510; ++i) written.push_back(fullClip("c" + std::to_string(1000 + i), 100 + i));
    writeHistory(written);
    // Two of the oldest rows, which the launch leaves unloaded, and the newest one.
    for (const char* id : {"c1000", "c1001", "c1509"}) await(storage.eraseStoredFile(id));
    const auto toldOf = [this]() -> std::int64_t {
        const auto attention = parts->storeRecovery().historyStoreAttention.get();
        if (!attention) return 0;
        EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::clipsWithoutContent);
        return attention->unopenedClips;
    };
    const auto oldestPage = [this] {
        HistoryStorePaging::WindowOrdering oldestFirst{
            [](const VelmoraItem& a, const VelmoraItem& b) { return a.timestamp < b.timestamp; }};
        return await(parts->storePaging().pageFromHistoryStore(3, nullptr, oldestFirst));
    };

    for (int launch = 1; launch <= 2; ++launch) {
        if (launch == 1) {
            useHistory(makeFaulty());
            load();
        } else {
            restart();
        }
        ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
        ASSERT_EQ(manager->unloadedHistoryRows().size(), 10u) << "launch " << launch;
        EXPECT_EQ(toldOf(), 3) << "launch " << launch;
        const auto attention = parts->storeRecovery().historyStoreAttention.get();
        ASSERT_TRUE(attention.has_value());
        EXPECT_NE(attention->message().find("3 clips in history.sqlite lost their content"), std::string::npos)
            << attention->message();
        // The old ones show as unavailable, not as clips to paste; the next one is whole.
        const auto page = oldestPage();
        ASSERT_EQ(page.size(), 3u);
        EXPECT_EQ(page[0].id, "c1000");
        EXPECT_EQ(page[1].id, "c1001");
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(page[i].preview.text, HistoryRowItems::contentMissingPreview) << page[i].id;
            EXPECT_TRUE(page[i].content.empty()) << page[i].id;
        }
        EXPECT_EQ(page[2].content, "text of c1002");
        // A search finds them by the words they held, and shows them as unavailable too.
        const auto found = await(parts->storeSearch().searchHistoryStore("text of c1001", 5, nullptr, {}));
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].id, "c1001");
        EXPECT_EQ(found[0].preview.text, HistoryRowItems::contentMissingPreview);
    }
    EXPECT_EQ(sortedStoredIDs().size(), 510u) << "the rows are kept";

    EXPECT_EQ(await(parts->removal().deleteClip(oldestPage()[0])), HistoryClipDeletion::Result::deleted);
    runAll();
    EXPECT_EQ(toldOf(), 2);
    restart();
    EXPECT_EQ(toldOf(), 2) << "the deleted row is not counted again";

    // A paste that finds another file gone counts its clip in, and shows it as unavailable.
    const auto page = oldestPage();
    ASSERT_EQ(page[1].id, "c1002");
    await(storage.eraseStoredFile("c1002"));
    EXPECT_FALSE(await(parts->copyBack().restoreToClipboard(page[1])));
    runAll();
    EXPECT_EQ(toldOf(), 3);
    EXPECT_EQ(oldestPage()[1].preview.text, HistoryRowItems::contentMissingPreview);
}
// Rows sealed with a key the keyring no longer holds (it was reset) do not open: they stay in
// history.sqlite untouched, the user is told how many instead of seeing an empty history, copies
// are saved, and once that key is back they open again (and only what it does not open is told).
TEST_F(HistoryStoreRepairTest, ClipsSealedWithAKeyTheKeyringLacksAreKeptAndTheUserIsTold) {
    writeHistory({fullClip("a", 100), fullClip("b", 200), fullClip("c", 300)});
    keys.fill = 9;
    useHistory(makeFaulty());
    load();
    EXPECT_TRUE(heldIDs().empty());
    auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::clipsDoNotOpen);
    EXPECT_EQ(attention->unopenedClips, 3);
    EXPECT_EQ(attentionRaised, 1);
    EXPECT_NE(attention->message().find("3 clips in history.sqlite can't be opened"), std::string::npos)
        << attention->message();
    EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
    parts->storeRecovery().acknowledgeHistoryStoreAttention();
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value()) << "seen";

    keys.fill = 7;
    restart();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c"}));
    attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value()) << "the copy sealed with the other key does not open now";
    EXPECT_EQ(attention->unopenedClips, 1);
    EXPECT_NE(attention->message().find("1 clip in history.sqlite can't be opened: it is sealed"), std::string::npos)
        << attention->message();
}

// The same when no clip at all comes back, and for one clip; a clip the user deleted is not
// one the damaged file lost.
TEST_F(HistoryStoreRepairTest, TheNoticeCountsOnlyTheClipsLostWithTheirPayloadFiles) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    await(storage.eraseStoredFile("a"));
    await(storage.eraseStoredFile("b"));
    overwrite(folder / "history.sqlite", 100);
    GivenToManager given{.through = &faulty};
    HistoryComponents::LoadingCollaborators loading;
    loading.activeKeyAvailable = [] { return true; };
    loading.background = &background;
    loading.deletedVersions = [] { return std::map<std::string, std::int64_t>{{"b", 1}}; };
    given.loading = std::move(loading);
    useHistory(make(true, std::move(given)));
    load();
    EXPECT_TRUE(heldIDs().empty());
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->recoveredClips(), 0);
    EXPECT_EQ(attention->withoutPayload, 1) << "b was deleted by the user";
    EXPECT_NE(attention->message().find("no clip could be recovered from it or from the clips' payload files. 1 clip "
                                        "it lists could not be recovered: its payload file is missing. New copies"),
              std::string::npos)
        << attention->message();
}

// A history longer than the launch window, made as copies make it (a row and a payload file
// for every clip), with two pages in the middle of its file overwritten: every clip comes
// back, those the launch leaves unloaded too, each counted by where it came from.
TEST_F(HistoryStoreRepairTest, EveryClipOfALongHistoryDamagedInTheMiddleComesBack) {
    std::vector<VelmoraItem> written;
    std::vector<std::string> expected;
    for (int i = 0; i < 620; ++i) {
        const std::string id = "c" + std::to_string(1000 + i);
        written.push_back(fullClip(id, 100 + i));
        expected.push_back(id);
    }
    writeHistory(written);
    const fs::path database = folder / "history.sqlite";
    const Bytes header = fileBytes(database);
    const std::size_t pageSize = (std::size_t{header[16]} << 8) | header[17];
    const std::size_t middle = header.size() / 2 / pageSize * pageSize;
    {
        std::fstream file(database, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(middle));
        const std::string garbage(2 * pageSize, '\x5a');
        file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }

    useHistory(makeFaulty());
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    const auto everyHeldID = [this] {
        std::vector<std::string> ids = heldIDs();
        for (const auto& row : manager->unloadedHistoryRows()) ids.push_back(row.id);
        std::sort(ids.begin(), ids.end());
        ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
        return ids;
    };
    EXPECT_EQ(everyHeldID(), expected);
    EXPECT_EQ(sortedStoredIDs(), expected) << "every clip is in the new history.sqlite";
    EXPECT_EQ(setAsideDatabases().size(), 1u);

    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->recoveredClips(), 620);
    EXPECT_GT(attention->fromDamagedFile, 0);
    EXPECT_GT(attention->fromPayloadFiles, 0) << "the overwritten pages held rows";
    EXPECT_EQ(attention->withoutPayload, 0);

    restart();
    EXPECT_EQ(everyHeldID(), expected);
    EXPECT_EQ(attentionRaised, 1);
}

TEST_F(HistoryStoreRepairTest, ADatabaseFoundDamagedByAWriteIsReplacedWithEveryClipHeld) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    useHistory(makeFaulty());
    load();
    ASSERT_EQ(heldIDs(), (std::vector<std::string>{"a", "b"}));
    faulty.refuseNextWrite = HistoryStoreFailure::sqliteError(SQLITE_CORRUPT);
    EXPECT_EQ(copy("c", 300).kind, CopyOutcome::Kind::saved) << "the copy lands in the new database";
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(setAsideDatabases().size(), 1u);
    EXPECT_EQ(attentionRaised, 1);
    // Every clip came from what this session held, and the notice says so.
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->fromMemory, 3);
    EXPECT_EQ(attention->fromDamagedFile + attention->fromPayloadFiles, 0);
    EXPECT_NE(attention->message().find("recovered 3 clips from this session's memory into a new history"),
              std::string::npos)
        << attention->message();
    restart();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c"}));
}

// history.sqlite cut short (a disk that lost the end of the file): the rows
// it lost are made again from the clips' payload files, so that every clip
// comes back with its id, time and text, and the notice says how many came
// from where.
struct Cut {
    const char* name;
    // Bytes kept: a fixed length when above 1, a share of the file up to 1,
    // the file less that many bytes when negative.
    double kept;
    // Whether every row is gone with the cut (none of the file's rows reads).
    bool everyRowLost;
};

void PrintTo(const Cut& cut, std::ostream* out) { *out << cut.name; }

class TruncatedDatabaseTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<Cut> {};

TEST_P(TruncatedDatabaseTest, EveryClipComesBackFromTheFileOrItsPayload) {
    const Cut cut = GetParam();
    std::vector<VelmoraItem> written;
    std::map<std::string, std::pair<double, std::string>> expected;
    for (int i = 0; i < 12; ++i) {
        const std::string id = "clip-" + std::to_string(10 + i);
        std::string text = "copy " + std::to_string(i) + ": ";
        while (text.size() < 700) text += "the quick brown fox " + std::to_string(i * 7919 + text.size()) + " ";
        written.push_back(clipSealedAt(id, text, 1000 + 10 * i));
        expected[id] = {1000 + 10 * i, text};
    }
    writeHistory(written);
    const auto size = fs::file_size(folder / "history.sqlite");
    const auto kept = cut.kept > 1   ? static_cast<std::uintmax_t>(cut.kept)
                      : cut.kept > 0 ? static_cast<std::uintmax_t>(static_cast<double>(size) * cut.kept)
                                     : size - static_cast<std::uintmax_t>(-cut.kept);
    ASSERT_LT(kept, size);
    cutTo(kept);

    useHistory(makeFaulty());
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(heldClips(), expected) << "every clip, with its own time and text";
    EXPECT_EQ(sortedStoredIDs().size(), expected.size()) << "and in the new history.sqlite";
    EXPECT_EQ(setAsideDatabases().size(), 1u);

    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->recoveredClips(), 12);
    EXPECT_EQ(attention->fromMemory, 0);
    EXPECT_GT(attention->fromPayloadFiles, 0) << "a cut file loses rows";
    if (cut.everyRowLost) {
        EXPECT_EQ(attention->fromPayloadFiles, 12);
    }
    const std::string told =
        attention->fromDamagedFile == 0
            ? "recovered 12 clips from the clips' payload files into a new history"
            : "recovered 12 clips into a new history: " + std::to_string(attention->fromDamagedFile) +
                  " from the damaged file and " + std::to_string(attention->fromPayloadFiles) +
                  " from the clips' payload files.";
    EXPECT_NE(attention->message().find(told), std::string::npos) << attention->message();

    // The rows made again are ordinary rows from now on.
    restart();
    EXPECT_EQ(heldClips(), expected);
    EXPECT_EQ(attentionRaised, 1);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TruncatedDatabaseTest,
                         ::testing::Values(Cut{"ToTheFirstPage", 4096, true},
                                           Cut{"ToTwoPagesAndABit", 8192 + 1000, true}, Cut{"ToAboutHalf", 0.47, false},
                                           Cut{"ToAllButTheLastPage", -4096, false}),
                         [](const ::testing::TestParamInfo<Cut>& info) { return std::string(info.param.name); });

// history.sqlite missing, or emptied to zero bytes (what a crash in the middle of
// its replacement, or a cleaning tool, leaves), beside the clips' payload files:
// not a new history but one that lost every row. Each clip comes back from its
// payload file and the user is told how many; an import journal left behind takes
// none of their files.
struct Emptied {
    const char* name;
    // The file is gone; else cut to zero bytes.
    bool removed;
    // A log of zero bytes stays beside it.
    bool emptyLogBeside;
    // An import journal a killed import left names three of the clips.
    bool journalLeft;
    // The launch reads its first page ahead of the load, as the app's does.
    bool firstPageReadAhead = false;
};

void PrintTo(const Emptied& emptied, std::ostream* out) { *out << emptied.name; }

class EmptiedDatabaseTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<Emptied> {};

TEST_P(EmptiedDatabaseTest, EveryClipComesBackFromItsPayloadAndTheUserIsTold) {
    const Emptied emptied = GetParam();
    std::vector<VelmoraItem> written;
    std::map<std::string, std::pair<double, std::string>> expected;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "clip-" + std::to_string(10 + i);
        const std::string text = "copy number " + std::to_string(i) + " of six";
        written.push_back(clipSealedAt(id, text, 1000 + 10 * i));
        expected[id] = {1000 + 10 * i, text};
    }
    writeHistory(written);
    const fs::path database = folder / "history.sqlite";
    for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path(database.string() + side));
    if (emptied.removed) {
        fs::remove(database);
    } else {
        fs::resize_file(database, 0);
    }
    if (emptied.emptyLogBeside) std::ofstream(database.string() + "-wal", std::ios::binary);
    const fs::path journal = ImportBatchJournal::pathIn(folder.path());
    if (emptied.journalLeft) ImportBatchJournal::record(journal, {"clip-11", "clip-12", "clip-13"});

    useHistory(makeFaulty());
    if (emptied.firstPageReadAhead) parts->launchLoad().readFirstPageAhead();
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(heldClips(), expected) << "every clip, with its own time and text";
    EXPECT_EQ(sortedStoredIDs().size(), expected.size()) << "and in history.sqlite again";
    for (const auto& [id, clip] : expected) EXPECT_TRUE(storage.payloadIsStored(id)) << id;
    EXPECT_FALSE(fs::exists(journal)) << "the journal is swept, its files kept";
    EXPECT_TRUE(filesStartingWith(HistoryIndexCopies::prefix).empty()) << "the copy that carried the rows is gone";
    EXPECT_TRUE(setAsideDatabases().empty()) << "there was nothing to keep";

    EXPECT_EQ(attentionRaised, 1);
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::emptyStoreRebuilt);
    EXPECT_EQ(attention->recoveredClips(), 6);
    EXPECT_NE(attention->message().find("history.sqlite was missing or empty"), std::string::npos)
        << attention->message();
    EXPECT_NE(attention->message().find("Velmora recovered 6 clips from the clips' payload files into a new history"),
              std::string::npos)
        << attention->message();
    EXPECT_NE(attention->toolTip().find("6 clips recovered"), std::string::npos) << attention->toolTip();
    // What a payload file does not hold is told as not recovered, rather than shown as the clips' own.
    EXPECT_NE(attention->message().find("A payload file doesn't hold when its clip was copied or last changed, the "
                                        "application it came from, or its pin, so these could not be recovered: the "
                                        "6 clips recovered from them are dated when their payload files were "
                                        "written, unpinned, and without a source application."),
              std::string::npos)
        << attention->message();

    // The rebuilt file holds together, and the rows are ordinary rows from now on.
    main.advance(HistoryStoreRecovery::historyStoreIntegrityCheckDelay);
    runAll();
    EXPECT_TRUE(setAsideDatabases().empty());
    restart();
    EXPECT_EQ(heldClips(), expected);
    EXPECT_EQ(attentionRaised, 1);
}

INSTANTIATE_TEST_SUITE_P(Emptied, EmptiedDatabaseTest,
                         ::testing::Values(Emptied{"CutToZeroBytes", false, false, false},
                                           Emptied{"CutToZeroBytesBesideAnEmptyLog", false, true, false},
                                           Emptied{"Removed", true, false, false},
                                           Emptied{"CutToZeroBytesWithAnImportJournalLeft", false, false, true},
                                           Emptied{"RemovedWithAnImportJournalLeft", true, false, true},
                                           Emptied{"CutToZeroBytesItsFirstPageReadAhead", false, false, false, true},
                                           Emptied{"RemovedWithAJournalItsFirstPageReadAhead", true, false, true, true}),
                         [](const ::testing::TestParamInfo<Emptied>& info) { return std::string(info.param.name); });

// The payload files of the clips copied or imported now hold the clips' dates: a history.sqlite
// emptied brings them back with those dates. A payload file written before they held them (the
// text an earlier version wrote, byte for byte) still comes back, dated when it was sealed, and
// the notice says which dates could not be recovered.
TEST_F(HistoryStoreRepairTest, ClipsComeBackWithTheDatesTheirPayloadFilesHold) {
    struct Written {
        const char* id;
        double capturedAt;
        std::optional<double> modifiedAt;
        // Sealed by an earlier version, at this time, without the dates.
        std::optional<double> olderFileSealedAt;
    };
    // Imported at 5000: the archive's own dates are older, two were edited after they were copied.
    const std::vector<Written> clips = {
        {"dated-1", 1000, std::nullopt, std::nullopt}, {"dated-2", 1100, 1500, std::nullopt},
        {"dated-3", 1200, std::nullopt, std::nullopt}, {"dated-4", 1300, 4200, std::nullopt},
        {"older-1", 3000, std::nullopt, 3000},         {"older-2", 3010, std::nullopt, 3010},
    };
    std::vector<VelmoraItem> rows;
    for (const Written& w : clips) {
        const std::string text = std::string("the text of ") + w.id;
        VelmoraItem item = clip(w.id, w.capturedAt, static_cast<std::int64_t>(text.size()));
        item.content = text;
        item.preview.text = text;
        if (w.modifiedAt) item.contentModifiedAt = Date(*w.modifiedAt);
        rows.push_back(item);
        if (w.olderFileSealedAt) {
            sealText(w.id,
                     R"({"text":")" + text + R"(","customData":{},"contentTypes":["text"],"contentRuleCategory":")" +
                         std::string(192, '0') + R"(","copiedFromBrowser":0,"originDeviceID":")" +
                         std::string(36, ' ') + R"("})",
                     *w.olderFileSealedAt);
        } else {
            sealDatedPayload(w.id, text, 5000, w.capturedAt, w.modifiedAt);
        }
    }
    writeHistory(rows);
    for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path((folder / "history.sqlite").string() + side));
    cutTo(0);

    useHistory(makeFaulty());
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    ASSERT_EQ(manager->clipboardItems().size(), clips.size());
    for (const Written& w : clips) {
        const auto held = std::find_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                                       [&w](const VelmoraItem& item) { return item.id == w.id; });
        ASSERT_NE(held, manager->clipboardItems().end()) << w.id;
        EXPECT_EQ(held->content, std::string("the text of ") + w.id);
        EXPECT_EQ(held->timestamp, Date(w.capturedAt)) << w.id << ": copied when its payload says, not at 5000";
        EXPECT_EQ(held->contentModifiedAt, w.modifiedAt ? std::optional(Date(*w.modifiedAt)) : std::nullopt)
            << w.id;
    }

    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::emptyStoreRebuilt);
    EXPECT_EQ(attention->fromPayloadFiles, 6);
    EXPECT_EQ(attention->undatedFromPayloadFiles, 2);
    EXPECT_NE(attention->message().find(
                  "A payload file doesn't hold the application its clip came from or its pin, so these could not be "
                  "recovered: the 6 clips recovered from them are unpinned and without a source application. 2 of "
                  "them came from older payload files, which don't hold when the clip was copied or last changed "
                  "either: they are dated when their files were written."),
              std::string::npos)
        << attention->message();

    // The dates are the rows' own from now on.
    restart();
    for (const Written& w : clips) {
        const auto held = std::find_if(manager->clipboardItems().begin(), manager->clipboardItems().end(),
                                       [&w](const VelmoraItem& item) { return item.id == w.id; });
        ASSERT_NE(held, manager->clipboardItems().end()) << w.id;
        EXPECT_EQ(held->timestamp, Date(w.capturedAt)) << w.id;
    }
}

// What the notice says the clips made again from payload files lack: the source application
// and the pin always; their dates only for payload files written before they held them.
TEST(HistoryStoreAttentionTest, TheNoticeNamesWhatThePayloadFilesCouldNotBringBack) {
    struct Case {
        const char* name;
        HistoryStoreAttention::Kind kind;
        std::int64_t fromDamagedFile;
        std::int64_t fromPayloadFiles;
        std::int64_t undated;
        // The sentence on what could not be recovered; empty: there is none.
        std::string told;
    };
    const std::string dated =
        " A payload file doesn't hold the application its clip came from or its pin, so these could not be recovered: ";
    const std::vector<Case> cases = {
        {"all dated", HistoryStoreAttention::Kind::emptyStoreRebuilt, 0, 6, 0,
         dated + "the 6 clips recovered from them are unpinned and without a source application."},
        {"one, dated", HistoryStoreAttention::Kind::emptyStoreRebuilt, 0, 1, 0,
         dated + "the clip recovered from one is unpinned and without a source application."},
        {"all older", HistoryStoreAttention::Kind::emptyStoreRebuilt, 0, 6, 6,
         " A payload file doesn't hold when its clip was copied or last changed, the application it came from, or "
         "its pin, so these could not be recovered: the 6 clips recovered from them are dated when their payload "
         "files were written, unpinned, and without a source application."},
        {"one, older", HistoryStoreAttention::Kind::emptyStoreRebuilt, 0, 1, 1,
         " A payload file doesn't hold when its clip was copied or last changed, the application it came from, or "
         "its pin, so these could not be recovered: the clip recovered from one is dated when its payload file was "
         "written, unpinned, and without a source application."},
        {"one of six older", HistoryStoreAttention::Kind::emptyStoreRebuilt, 0, 6, 1,
         dated + "the 6 clips recovered from them are unpinned and without a source application. 1 of them came "
                 "from an older payload file, which doesn't hold when the clip was copied or last changed either: "
                 "it is dated when its file was written."},
        {"damaged, two from payloads, dated", HistoryStoreAttention::Kind::damagedFileSetAside, 3, 2, 0,
         dated + "the 2 clips recovered from them are unpinned and without a source application."},
        {"damaged, none from payloads", HistoryStoreAttention::Kind::damagedFileSetAside, 3, 0, 0, ""},
    };
    for (const Case& c : cases) {
        HistoryStoreAttention attention;
        attention.kind = c.kind;
        attention.setAsideName = "history-damaged.sqlite";
        attention.fromDamagedFile = c.fromDamagedFile;
        attention.fromPayloadFiles = c.fromPayloadFiles;
        attention.undatedFromPayloadFiles = c.undated;
        const std::string message = attention.message();
        if (c.told.empty()) {
            EXPECT_EQ(message.find("A payload file doesn't hold"), std::string::npos) << c.name << ": " << message;
        } else {
            EXPECT_NE(message.find(c.told), std::string::npos) << c.name << ": " << message;
        }
        // The dates are named as not recovered only where some file lacked them.
        EXPECT_EQ(message.find("copied or last changed") != std::string::npos, c.undated > 0) << c.name;
    }
}

// history.sqlite there and valid but without the rows of clips whose payload files are
// stored: a file made anew (vacuumed), its rows deleted, its table dropped, or an older copy
// of it put back. Each clip it lacks comes back from its payload file and the user is told.
// With the journal of an import killed mid-way beside it, the batch that had been listed
// comes back as any clip, and only the files of the batch that never settled are swept.
struct Lacking {
    const char* name;
    enum class Store { vacuumedAnew, rowsDeleted, tableDropped, olderCopyPutBack } store;
    bool journalLeft;
};

void PrintTo(const Lacking& lacking, std::ostream* out) { *out << lacking.name; }

class StoreLackingRowsTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<Lacking> {
protected:
    void sql(const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((folder / "history.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    void removeDatabaseFiles() {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path((folder / "history.sqlite").string() + suffix));
    }
};

TEST_P(StoreLackingRowsTest, EveryClipItLacksComesBackAndOnlyAnUnsettledImportIsSwept) {
    const Lacking lacking = GetParam();
    std::vector<VelmoraItem> written;
    std::map<std::string, std::pair<double, std::string>> expected;
    for (int i = 0; i < 6; ++i) {
        const std::string id = "clip-" + std::to_string(10 + i);
        const std::string text = "copy number " + std::to_string(i) + " of six";
        written.push_back(clipSealedAt(id, text, 1000 + 10 * i));
        expected[id] = {1000 + 10 * i, text};
    }
    const fs::path older = folder / "older-copy";
    if (lacking.store == Lacking::Store::olderCopyPutBack) {
        // The copy taken when the history held its first two clips.
        writeHistory({written[0], written[1]});
        fs::create_directories(older);
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const fs::path file((folder / "history.sqlite").string() + suffix);
            if (fs::exists(file)) fs::copy_file(file, older / file.filename());
        }
    }
    writeHistory(written);
    switch (lacking.store) {
    case Lacking::Store::vacuumedAnew:
        removeDatabaseFiles();
        sql("VACUUM;");
        break;
    case Lacking::Store::rowsDeleted: sql("DELETE FROM clips;"); break;
    case Lacking::Store::tableDropped: sql("DROP TABLE clips;"); break;
    case Lacking::Store::olderCopyPutBack:
        removeDatabaseFiles();
        for (const auto& entry : fs::directory_iterator(older)) fs::copy_file(entry.path(), folder / entry.path().filename());
        fs::remove_all(older);
        break;
    }
    const fs::path journal = ImportBatchJournal::pathIn(folder.path());
    if (lacking.journalLeft) {
        // An import killed mid-way: its first batch (three of the clips) was listed and settled,
        // its second had its files placed and never reached the list.
        ImportJournalBatches batches(journal);
        const std::uint64_t listed = batches.open({"clip-11", "clip-12", "clip-13"});
        (void)batches.open({"killed-1", "killed-2"});
        batches.close(listed);
        sealPayload("killed-1", "an imported clip never listed", 1200);
        sealPayload("killed-2", "another imported clip never listed", 1210);
    }

    useHistory(makeFaulty());
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(heldClips(), expected) << "every clip, with its own time and text";
    EXPECT_EQ(sortedStoredIDs().size(), expected.size()) << "and in history.sqlite again";
    for (const auto& [id, clip] : expected) EXPECT_TRUE(storage.payloadIsStored(id)) << id;
    if (lacking.journalLeft) {
        EXPECT_FALSE(storage.payloadIsStored("killed-1")) << "the batch that never settled is swept";
        EXPECT_FALSE(storage.payloadIsStored("killed-2"));
        EXPECT_FALSE(fs::exists(journal));
    }
    EXPECT_TRUE(filesStartingWith(HistoryIndexCopies::prefix).empty()) << "the copy that carried the rows is gone";

    EXPECT_EQ(attentionRaised, 1);
    const auto attention = parts->storeRecovery().historyStoreAttention.get();
    ASSERT_TRUE(attention.has_value());
    EXPECT_EQ(attention->kind, HistoryStoreAttention::Kind::emptyStoreRebuilt);
    const int lost = lacking.store == Lacking::Store::olderCopyPutBack ? 4 : 6;
    EXPECT_EQ(attention->recoveredClips(), lost);
    EXPECT_NE(attention->message().find("Velmora recovered " + std::to_string(lost) + " clips from the clips' payload files"),
              std::string::npos)
        << attention->message();

    // The rows are ordinary rows from now on: nothing more to recover, nothing told again.
    restart();
    EXPECT_EQ(heldClips(), expected);
    EXPECT_EQ(attentionRaised, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Lacking, StoreLackingRowsTest,
    ::testing::Values(Lacking{"VacuumedAnew", Lacking::Store::vacuumedAnew, false},
                      Lacking{"RowsDeleted", Lacking::Store::rowsDeleted, false},
                      Lacking{"TableDropped", Lacking::Store::tableDropped, false},
                      Lacking{"OlderCopyPutBack", Lacking::Store::olderCopyPutBack, false},
                      Lacking{"VacuumedAnewWithAnImportJournalLeft", Lacking::Store::vacuumedAnew, true},
                      Lacking{"RowsDeletedWithAnImportJournalLeft", Lacking::Store::rowsDeleted, true},
                      Lacking{"OlderCopyPutBackWithAnImportJournalLeft", Lacking::Store::olderCopyPutBack, true}),
    [](const ::testing::TestParamInfo<Lacking>& info) { return std::string(info.param.name); });

// A copy killed after its payload file was written and before its row landed:
// the copy journal names it, no row does. The next launch removes that file and
// shows no clip for it, whether history.sqlite reads whole or was emptied and is
// rebuilt from the payload files; a file the journal names whose row did land
// stays, as every other clip.
struct CutShort {
    const char* name;
    enum class Store { whole, cutToZeroBytes, removed } store;
};

void PrintTo(const CutShort& cut, std::ostream* out) { *out << cut.name; }

class CopyCutShortTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<CutShort> {};

TEST_P(CopyCutShortTest, ItsPayloadFileIsRemovedAtTheNextLaunchAndNoClipComesOfIt) {
    const CutShort cut = GetParam();
    std::map<std::string, std::pair<double, std::string>> expected;
    std::vector<VelmoraItem> written;
    for (int i = 0; i < 3; ++i) {
        const std::string id = "saved-" + std::to_string(i);
        const std::string text = "saved copy " + std::to_string(i);
        written.push_back(clipSealedAt(id, text, 1000 + 10 * i));
        expected[id] = {1000 + 10 * i, text};
    }
    writeHistory(written);
    // As a killed run leaves it: the id in the journal first, then the payload file, and no row.
    const fs::path journal = CopyPayloadJournal::pathIn(folder.path());
    {
        CopyPayloadJournal killed(journal);
        // A copy whose row landed while the journal could not be emptied yet.
        ASSERT_TRUE(killed.open("saved-1"));
        ASSERT_TRUE(killed.open("cut-short"));
        killed.close("saved-1");
        sealPayload("cut-short", "a copy never saved", 1100);
    }
    ASSERT_TRUE(storage.payloadIsStored("cut-short"));
    const fs::path database = folder / "history.sqlite";
    if (cut.store != CutShort::Store::whole) {
        for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path(database.string() + side));
        if (cut.store == CutShort::Store::removed) {
            fs::remove(database);
        } else {
            fs::resize_file(database, 0);
        }
    }

    useHistory(makeFaulty());
    load();
    ASSERT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(heldClips(), expected) << "no clip for the copy cut short";
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"saved-0", "saved-1", "saved-2"}));
    EXPECT_FALSE(storage.payloadIsStored("cut-short")) << "its file is gone";
    for (const auto& [id, clip] : expected) EXPECT_TRUE(storage.payloadIsStored(id)) << id;
    EXPECT_EQ(fs::file_size(journal), 0u) << "the journal is swept";
    if (cut.store != CutShort::Store::whole) {
        const auto attention = parts->storeRecovery().historyStoreAttention.get();
        ASSERT_TRUE(attention.has_value());
        EXPECT_EQ(attention->recoveredClips(), 3) << attention->message();
    }

    restart();
    EXPECT_EQ(heldClips(), expected);
    EXPECT_FALSE(storage.payloadIsStored("cut-short"));
}

INSTANTIATE_TEST_SUITE_P(Stores, CopyCutShortTest,
                         ::testing::Values(CutShort{"StoreReadsWhole", CutShort::Store::whole},
                                           CutShort{"StoreCutToZeroBytes", CutShort::Store::cutToZeroBytes},
                                           CutShort{"StoreRemoved", CutShort::Store::removed}),
                         [](const ::testing::TestParamInfo<CutShort>& info) { return std::string(info.param.name); });

// A new history is not a repaired one: no file and no payload file, or payload files
// that all belong to clips kept in Recently Deleted.
TEST_F(HistoryStoreRepairTest, ANewHistoryIsOpenedWithoutANotice) {
    useHistory(makeFaulty());
    load();
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_TRUE(heldIDs().empty());
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value());
    EXPECT_EQ(attentionRaised, 0);
    EXPECT_TRUE(filesStartingWith(HistoryIndexCopies::prefix).empty());
}

// After Clear History the store holds no row and Recently Deleted keeps the clips' payload
// files: the next launch shows the empty history the user asked for, says nothing, and the
// bin still holds them.
TEST_F(HistoryStoreRepairTest, AClearedHistoryStaysClearedAtTheNextLaunch) {
    writeHistory({clipSealedAt("a", "the first text", 1030), clipSealedAt("b", "the second text", 1040),
                  clipSealedAt("c", "the third text", 1050)});
    useHistory(makeFaulty());
    load();
    ASSERT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c"}));
    clock.advance(60s);
    await(parts->removal().clearHistory(true));
    runAll();
    ASSERT_TRUE(heldIDs().empty());
    ASSERT_TRUE(sortedStoredIDs().empty());
    ASSERT_EQ(parts->recentlyDeletedBin().rows.get().size(), 3u);
    ASSERT_EQ(storage.storedClipIdentifiersIfListed()->size(), 3u) << "the bin keeps the payload files";

    restart();
    EXPECT_TRUE(heldIDs().empty());
    EXPECT_TRUE(sortedStoredIDs().empty());
    EXPECT_EQ(attentionRaised, 0);
    EXPECT_EQ(parts->recentlyDeletedBin().rows.get().size(), 3u);
    EXPECT_EQ(storage.storedClipIdentifiersIfListed()->size(), 3u);
}

// Payload files no row names that must stay out of the history even when the
// history is rebuilt from payload files, or reads whole: a clip the user deleted
// (its erasure cut short), one kept in Recently Deleted; and, in a history written
// before the record of erased clips was kept (as these are: written without a
// launch), one from before the last clear and, beside a store that reads whole, one
// older than its newest row, which the history's limit or its age pushed out before
// its erasure was cut short. The first launch names those, and they stay out after.
struct LeftAlone {
    const char* name;
    bool damaged;
    // The history.sqlite is emptied to zero bytes rather than cut.
    bool emptied = false;
};

void PrintTo(const LeftAlone& payload, std::ostream* out) { *out << payload.name; }

class PayloadLeftAloneTest : public HistoryStoreRepairTest, public ::testing::WithParamInterface<LeftAlone> {};

TEST_P(PayloadLeftAloneTest, ItDoesNotComeBack) {
    const std::string name = std::string(GetParam().name).substr(0, std::string(GetParam().name).find("Beside"));
    writeHistory({clipSealedAt("a", "the first text", 1030), clipSealedAt("b", "the second text", 1040)});
    sealPayload("x", "a text that was removed", 1020);
    // The deletion ledger is the sync layer's, kept from launch to launch.
    const bool deleted = name == "DeletedByTheUser";
    const auto launch = [this, deleted] {
        GivenToManager given{.through = &faulty};
        HistoryComponents::LoadingCollaborators loading;
        loading.activeKeyAvailable = [] { return true; };
        loading.background = &background;
        if (deleted) loading.deletedVersions = [] { return std::map<std::string, std::int64_t>{{"x", 1}}; };
        given.loading = std::move(loading);
        return make(true, std::move(given));
    };
    if (name == "KeptInRecentlyDeleted") {
        const Date removedAt = Date::fromTimePoint(clock.wallNow());
        RecentlyDeletedRow kept{rowOf(clip("x", 1020)), "x-before", removedAt, RecentlyDeletedRow::Reason::deleted};
        ASSERT_TRUE(RecentlyDeletedFile::write({kept}, folder / RecentlyDeletedFile::fileName, encryption));
    } else if (name == "SealedBeforeTheLastClear") {
        settings->set(HistoryClearRecord::defaultsKey, DefaultsValue(Date(1025)));
    }
    if (GetParam().damaged) cutTo(GetParam().emptied ? 0 : 4096);

    useHistory(launch());
    load();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(storage.payloadIsStored("x")) << "left on disk, not erased here";
    if (GetParam().damaged) {
        ASSERT_TRUE(parts->storeRecovery().historyStoreAttention.get().has_value());
        EXPECT_EQ(parts->storeRecovery().historyStoreAttention.get()->fromPayloadFiles, 2);
    } else {
        EXPECT_EQ(attentionRaised, 0) << "nothing was lost";
    }
    useHistory(nullptr);
    runAll();
    useHistory(launch());
    load();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b"}));
}

INSTANTIATE_TEST_SUITE_P(Payloads, PayloadLeftAloneTest,
                         ::testing::Values(LeftAlone{"DeletedByTheUser", true},
                                           LeftAlone{"KeptInRecentlyDeleted", true},
                                           LeftAlone{"SealedBeforeTheLastClear", true},
                                           LeftAlone{"DeletedByTheUserBesideAnEmptiedStore", true, true},
                                           LeftAlone{"KeptInRecentlyDeletedBesideAnEmptiedStore", true, true},
                                           LeftAlone{"SealedBeforeTheLastClearBesideAnEmptiedStore", true, true},
                                           LeftAlone{"DeletedByTheUserBesideAStoreThatReadsWhole", false},
                                           LeftAlone{"KeptInRecentlyDeletedBesideAStoreThatReadsWhole", false},
                                           LeftAlone{"SealedBeforeTheLastClearBesideAStoreThatReadsWhole", false},
                                           LeftAlone{"ErasureCutShortBesideAStoreThatReadsWhole", false}),
                         [](const ::testing::TestParamInfo<LeftAlone>& info) { return std::string(info.param.name); });

// Overwrites the page of the index on clip ids, which the launch never reads
// (it reads the rows by their row ids).
void damageTheClipIDIndex(const fs::path& database) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* statement = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name = 'sqlite_autoindex_clips_1';", -1,
                                 &statement, nullptr),
              SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    const auto page = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    const Bytes header = fileBytes(database);
    const std::size_t pageSize = (std::size_t{header[16]} << 8) | header[17];
    std::fstream file(database, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(static_cast<std::streamoff>((page - 1) * static_cast<std::int64_t>(pageSize)));
    const std::string garbage(pageSize, '\x5a');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
}

// SQLite's check names the damage, or stops at it.
bool failsIntegrityCheck(const fs::path& database) {
    try {
        return !HistoryStore::integrityProblems(database).empty();
    } catch (const HistoryStoreFailure& failure) {
        return HistoryStoreSalvage::showsDamage(failure);
    }
}

TEST_F(HistoryStoreRepairTest, DamageInAPageTheLaunchDoesNotReadIsFoundOnceTheAppIsIdle) {
    writeHistory({fullClip("a", 100), fullClip("b", 200), fullClip("c", 300)});
    damageTheClipIDIndex(folder / "history.sqlite");
    ASSERT_TRUE(failsIntegrityCheck(folder / "history.sqlite")) << "the fixture damages the file";

    useHistory(makeFaulty());
    load();
    ASSERT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(setAsideDatabases().empty()) << "the launch does not see the damage";

    // Once the launch has settled the check is due; it runs off the main thread.
    main.advance(HistoryStoreRecovery::historyStoreIntegrityCheckDelay);
    main.runUntilIdle();
    EXPECT_TRUE(setAsideDatabases().empty()) << "nothing is checked on the main thread";
    EXPECT_GT(background.pendingCount(), 0u);
    runAll();

    // Treated as a damaged file: set aside, every clip in a new file that holds together, the user told once.
    EXPECT_EQ(setAsideDatabases().size(), 1u);
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(HistoryStore::integrityProblems(folder / "history.sqlite").empty());
    EXPECT_EQ(attentionRaised, 1);
    ASSERT_TRUE(parts->storeRecovery().historyStoreAttention.get().has_value());
    EXPECT_EQ(parts->storeRecovery().historyStoreAttention.get()->fromMemory, 3);

    // New copies go into the new file, not the damaged one.
    EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
    EXPECT_EQ(sortedStoredIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
    restart();
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b", "c", "d"}));
    main.advance(HistoryStoreRecovery::historyStoreIntegrityCheckDelay);
    runAll();
    EXPECT_EQ(setAsideDatabases().size(), 1u) << "the new file passes";
    EXPECT_EQ(attentionRaised, 1);
}

TEST_F(HistoryStoreRepairTest, TheIntegrityCheckRunsOnceALaunch) {
    writeHistory({fullClip("a", 100), fullClip("b", 200)});
    useHistory(makeFaulty());
    load();
    main.advance(HistoryStoreRecovery::historyStoreIntegrityCheckDelay);
    runAll();
    EXPECT_TRUE(setAsideDatabases().empty()) << "a file that holds together is left as it is";

    // Damage after this launch's check waits for the next launch's.
    damageTheClipIDIndex(folder / "history.sqlite");
    main.advance(10 * HistoryStoreRecovery::historyStoreIntegrityCheckDelay);
    runAll();
    EXPECT_TRUE(setAsideDatabases().empty());
    restart();
    EXPECT_TRUE(setAsideDatabases().empty());
    main.advance(HistoryStoreRecovery::historyStoreIntegrityCheckDelay);
    runAll();
    EXPECT_EQ(setAsideDatabases().size(), 1u);
    EXPECT_EQ(heldIDs(), (std::vector<std::string>{"a", "b"}));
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
    useHistory(makeFaulty());
    load();
    EXPECT_FALSE(parts->launchLoad().isHistoryLoaded());
    ASSERT_TRUE(parts->storeRecovery().historyStoreAttention.get().has_value())
        << "an empty history is never shown silently";
    EXPECT_EQ(parts->storeRecovery().historyStoreAttention.get()->kind, HistoryStoreAttention::Kind::unavailable);
    EXPECT_EQ(attentionRaised, 1);

    // Still full: the copy is told it was not saved, and the retries stay quiet.
    EXPECT_EQ(copy("c", 300).kind, CopyOutcome::Kind::failed);
    EXPECT_EQ(parts->copyOutcomes().unseenCopyFailure.get(), CopyFailure::historyWriteFailed);
    const int opensWhileFull = faulty.opens;
    main.advance(HistoryStoreRecovery::historyStoreReopenInterval);
    runAll();
    EXPECT_GT(faulty.opens, opensWhileFull) << "tried again";
    EXPECT_FALSE(parts->launchLoad().isHistoryLoaded());
    EXPECT_EQ(attentionRaised, 1);

    faulty.refuseOpens.reset();
    std::vector<std::string> expected = {"a", "b", "c"};
    if (atTheNextCopy) {
        EXPECT_EQ(copy("d", 400).kind, CopyOutcome::Kind::saved);
        expected.push_back("d");
    } else {
        main.advance(HistoryStoreRecovery::historyStoreReopenInterval);
        runAll();
    }
    EXPECT_TRUE(parts->launchLoad().isHistoryLoaded());
    EXPECT_FALSE(parts->storeRecovery().historyStoreAttention.get().has_value());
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
