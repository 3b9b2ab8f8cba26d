// A history.sqlite emptied to zero bytes or removed after a quit (what a crash in the middle of
// its replacement, or a cleaning tool, leaves beside the clips' payload files), against the real
// executable on a desktop of the test's own: the next launch brings every clip back from its
// payload file and tells the user how many, an import journal left behind takes none of their
// files, and what sits in the journal's place that is no regular file does not hold the launch up.

#include "app/history/ImportBatchJournal.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/foundation/Files.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/SeededTextHistory.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

struct Emptying {
    const char* name;
    // The file is removed; else cut to zero bytes.
    bool removed;
    // Its log and shared-memory files go too; else they stay as the quit left them.
    bool sideFilesRemoved;
    // A journal of an import cut short, naming three of the clips, is left beside it.
    bool journalLeft;
};

void PrintTo(const Emptying& emptying, std::ostream* out) { *out << emptying.name; }

// The history's files in the desktop's data folder.
class HistoryFilesRoadTest : public DesktopProcessTest {
protected:
    fs::path home() const { return data.path() / "Velmora"; }

    std::set<std::string> payloadIDs() const {
        std::set<std::string> ids;
        for (const auto& entry : fs::directory_iterator(home() / "EncryptedData")) {
            const std::string name = entry.path().filename().string();
            if (name.size() > 4 && name.ends_with(".enc")) ids.insert(name.substr(0, name.size() - 4));
        }
        return ids;
    }

    std::set<std::string> rowIDs() const {
        const auto rows = HistoryStore::readClipIDs(home() / "history.sqlite");
        return {rows.begin(), rows.end()};
    }
};

class EmptiedHistoryRoadTest : public HistoryFilesRoadTest, public ::testing::WithParamInterface<Emptying> {};

TEST_P(EmptiedHistoryRoadTest, TheNextLaunchBringsEveryClipBackAndSaysHowMany) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const Emptying emptying = GetParam();

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(copyText("emptied store road copy " + std::to_string(n))) << app->output();
    }
    EXPECT_EQ(app->count("Copy outcome: saved"), 6u) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::set<std::string> copied = rowIDs();
    ASSERT_EQ(copied.size(), 6u);
    ASSERT_EQ(payloadIDs(), copied);

    const fs::path database = home() / "history.sqlite";
    if (emptying.removed) {
        fs::remove(database);
    } else {
        fs::resize_file(database, 0);
    }
    if (emptying.sideFilesRemoved) {
        fs::remove(database.string() + "-wal");
        fs::remove(database.string() + "-shm");
    }
    if (emptying.journalLeft) {
        std::ofstream journal(home() / "import-batch.journal", std::ios::binary);
        auto id = copied.begin();
        for (int n = 0; n < 3; ++n, ++id) journal << *id << '\n';
    }

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 6 clips loaded", 60s)) << app->output();
    EXPECT_TRUE(app->waitForLine("History notice: history.sqlite was missing or empty", 30s)) << app->output();
    EXPECT_TRUE(app->waitForLine("Velmora recovered 6 clips from the clips' payload files into a new history", 30s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("Told the user: Velmora repaired its clipboard history", 30s)) << app->output();
    EXPECT_TRUE(waitUntil([&] { return !fs::exists(home() / "import-batch.journal"); }, 60s)) << app->output();
    EXPECT_EQ(payloadIDs(), copied) << "no payload file was swept";
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(rowIDs(), copied) << "every clip has its row again";

    // The launch after reads them as ordinary rows, with nothing to tell.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 6 clips loaded", 60s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(app->output().find("History notice:"), std::string::npos) << app->output();
}

INSTANTIATE_TEST_SUITE_P(Emptyings, EmptiedHistoryRoadTest,
                         ::testing::Values(Emptying{"CutToZeroBytesItsSideFilesLeft", false, false, false},
                                           Emptying{"CutToZeroBytesWithoutItsSideFiles", false, true, false},
                                           Emptying{"Removed", true, true, false},
                                           Emptying{"CutToZeroBytesBesideAnImportJournal", false, true, true},
                                           Emptying{"RemovedBesideAnImportJournal", true, true, true}),
                         [](const ::testing::TestParamInfo<Emptying>& info) { return std::string(info.param.name); });

// history.sqlite a valid database that lacks the rows of clips whose payload files are stored:
// made anew by a vacuum, its rows deleted, its table dropped, or an older copy put back. The next
// launch brings each clip it lacks back from its payload file and tells the user; beside the
// journal of an import killed mid-way, only the files of the batch that never settled are swept.
struct Lacking {
    const char* name;
    enum class Store { vacuumedAnew, rowsDeleted, tableDropped, olderCopyPutBack } store;
    bool journalLeft;
};

void PrintTo(const Lacking& lacking, std::ostream* out) { *out << lacking.name; }

class StoreLackingRowsRoadTest : public HistoryFilesRoadTest, public ::testing::WithParamInterface<Lacking> {
protected:
    void sql(const char* statement) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open_v2((home() / "history.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                                  nullptr),
                  SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }
    void removeDatabaseFiles() {
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(fs::path((home() / "history.sqlite").string() + suffix));
    }
};

TEST_P(StoreLackingRowsRoadTest, TheNextLaunchBringsBackEveryClipItLacksAndSaysHowMany) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const Lacking lacking = GetParam();
    const fs::path older = data.path() / "older-copy";

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(copyText("lacking store road copy " + std::to_string(n))) << app->output();
        if (n == 3 && lacking.store == Lacking::Store::olderCopyPutBack) {
            // The copy of the store taken after the third clip, with the app quit.
            ASSERT_TRUE(quit(*app)) << app->output();
            fs::create_directories(older);
            for (const char* suffix : {"", "-wal", "-shm"}) {
                const fs::path file((home() / "history.sqlite").string() + suffix);
                if (fs::exists(file)) fs::copy_file(file, older / file.filename());
            }
            ASSERT_NO_FATAL_FAILURE(startOnDesktop());
            ASSERT_TRUE(app->waitForLine("History ready: 3 clips loaded", 60s)) << app->output();
        }
    }
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::set<std::string> copied = rowIDs();
    ASSERT_EQ(copied.size(), 6u);
    ASSERT_EQ(payloadIDs(), copied);

    switch (lacking.store) {
    case Lacking::Store::vacuumedAnew:
        removeDatabaseFiles();
        sql("VACUUM;");
        break;
    case Lacking::Store::rowsDeleted: sql("DELETE FROM clips;"); break;
    case Lacking::Store::tableDropped: sql("DROP TABLE clips;"); break;
    case Lacking::Store::olderCopyPutBack:
        removeDatabaseFiles();
        for (const auto& entry : fs::directory_iterator(older)) fs::copy_file(entry.path(), home() / entry.path().filename());
        break;
    }
    if (lacking.journalLeft) {
        // An import killed mid-way: its first batch, three of the clips, was listed and settled;
        // its second placed two files and never reached the list.
        ImportJournalBatches batches(home() / "import-batch.journal");
        auto id = copied.begin();
        std::vector<std::string> listed;
        for (int n = 0; n < 3; ++n, ++id) listed.push_back(*id);
        const std::uint64_t first = batches.open(listed);
        (void)batches.open({"killed-import-1", "killed-import-2"});
        batches.close(first);
        for (const char* killed : {"killed-import-1", "killed-import-2"}) {
            fs::copy_file(home() / "EncryptedData" / (*copied.begin() + ".enc"),
                          home() / "EncryptedData" / (std::string(killed) + ".enc"));
        }
    }

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    const int lost = lacking.store == Lacking::Store::olderCopyPutBack ? 3 : 6;
    ASSERT_TRUE(app->waitForLine("History ready: 6 clips loaded", 60s)) << app->output();
    EXPECT_TRUE(app->waitForLine("Velmora recovered " + std::to_string(lost) + " clips from the clips' payload files",
                                 30s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("Told the user: Velmora repaired its clipboard history", 30s)) << app->output();
    if (lacking.journalLeft) {
        EXPECT_TRUE(waitUntil([&] { return !fs::exists(home() / "import-batch.journal"); }, 60s)) << app->output();
    }
    EXPECT_EQ(payloadIDs(), copied) << "every listed clip's file stays, the unsettled batch's go";
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(rowIDs(), copied) << "every clip has its row again";

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 6 clips loaded", 60s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(app->output().find("History notice:"), std::string::npos) << app->output();
}

INSTANTIATE_TEST_SUITE_P(
    Lackings, StoreLackingRowsRoadTest,
    ::testing::Values(Lacking{"VacuumedAnew", Lacking::Store::vacuumedAnew, false},
                      Lacking{"RowsDeleted", Lacking::Store::rowsDeleted, false},
                      Lacking{"TableDropped", Lacking::Store::tableDropped, false},
                      Lacking{"OlderCopyPutBack", Lacking::Store::olderCopyPutBack, false},
                      Lacking{"RowsDeletedBesideAKilledImportsJournal", Lacking::Store::rowsDeleted, true},
                      Lacking{"OlderCopyPutBackBesideAKilledImportsJournal", Lacking::Store::olderCopyPutBack, true}),
    [](const ::testing::TestParamInfo<Lacking>& info) { return std::string(info.param.name); });

// Payload files deleted beside a history.sqlite that reads whole: the rows stay, the user is told
// their content is missing, and a paste of one says why nothing was pasted.
TEST_F(HistoryFilesRoadTest, PayloadFilesGoneAreToldOfAndAPasteOfTheirClipSaysWhy) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    for (int n = 1; n <= 6; ++n) {
        ASSERT_TRUE(copyText("payload gone road copy " + std::to_string(n))) << app->output();
    }
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::set<std::string> copied = rowIDs();
    ASSERT_EQ(copied.size(), 6u);
    for (const auto& entry : fs::directory_iterator(home() / "EncryptedData")) fs::remove(entry.path());

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    EXPECT_TRUE(app->waitForLine("History notice: 6 clips in history.sqlite lost their content", 30s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("Told the user: The content of 6 clips is missing", 30s)) << app->output();

    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    // The rows are listed from the store, as unavailable.
    ASSERT_TRUE(app->waitForLine("Popup list shows 6 of", 10s)) << app->output();
    keepScreen("payloads-gone-popup");
    // Return pastes nothing, and says why: in the popup while it shows, else in a notice.
    const std::string why = "Nothing was pasted: its content is no longer in Velmora's data folder";
    const auto told = app->count(why) + app->count("Told the user: Nothing was pasted");
    pressChord(desktop->display(), {XK_Return});
    EXPECT_TRUE(waitUntil(
        [&] { return app->count(why) + app->count("Told the user: Nothing was pasted") > told; }, 10s))
        << app->output();
    keepScreen("payloads-gone-after-return");
    // The chosen clip deleted: the notice, and the tray icon's tip, count the five still held.
    pressChord(desktop->display(), {XK_Control_L, XK_Delete});
    EXPECT_TRUE(app->waitForLine("History notice now: 5 clips in history.sqlite lost their content", 10s))
        << app->output();
    keepScreen("payloads-gone-after-delete");
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::set<std::string> kept = rowIDs();
    EXPECT_EQ(kept.size(), 5u);
    EXPECT_TRUE(std::includes(copied.begin(), copied.end(), kept.begin(), kept.end())) << "the other rows are kept";
}

// Payload files gone from old clips, which the launch leaves as rows without reading their files
// (it rebuilds only the newest from theirs), and from two of the newest: every launch counts them
// all in its notice, not only those it rebuilt, and keeps their rows. One more file gone while the
// application runs is found by the paste of its clip, which says why nothing was pasted, counts it
// in and shows it as unavailable where the search found it.
TEST_F(HistoryFilesRoadTest, PayloadFilesGoneFromOldClipsAreCountedAtEveryLaunch) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    constexpr std::size_t clips = 2000;
    const auto seeded = seedTextHistory(home(), clips);
    std::vector<std::string> gone;
    for (std::size_t i = 0; i < 40; ++i) gone.push_back(seeded[i].first);
    gone.push_back(seeded[clips - 1].first);
    gone.push_back(seeded[clips - 2].first);
    for (const auto& id : gone) ASSERT_TRUE(fs::remove(home() / "EncryptedData" / (id + ".enc"))) << id;

    for (int launch = 1; launch <= 2; ++launch) {
        const std::string told = launch == 1 ? "42" : "43";
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
        EXPECT_TRUE(app->waitForLine("History notice: " + told + " clips in history.sqlite lost their content", 30s))
            << "launch " << launch << "\n"
            << app->output();
        if (launch == 1) {
            // "clip number 1234 about topic 70", not in the launch's window: the only clip both
            // numbers find.
            ASSERT_TRUE(fs::remove(home() / "EncryptedData" / (seeded[1234].first + ".enc")));
            ASSERT_TRUE(app->waitForLine("keyword index of history.sqlite is ready", 60s)) << app->output();
            const auto lists = app->count("Popup list shows");
            pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
            ASSERT_TRUE(app->waitForLine("Popup list shows", 10s, lists + 1)) << app->output();
            ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; }, 15s)) << app->output();
            typeText(desktop->display(), "number 1234 about topic 70");
            EXPECT_TRUE(app->waitForLine("Popup list shows 1 of", 30s)) << app->output();
            keepScreen("old-payload-gone-search");
            const std::string why = "Nothing was pasted: its content is no longer in Velmora's data folder";
            const auto toldWhy = app->count(why) + app->count("Told the user: Nothing was pasted");
            const auto foundOnce = app->count("Popup list shows 1 of");
            pressChord(desktop->display(), {XK_Return});
            EXPECT_TRUE(waitUntil(
                [&] { return app->count(why) + app->count("Told the user: Nothing was pasted") > toldWhy; }, 10s))
                << app->output();
            EXPECT_TRUE(app->waitForLine("History notice now: 43 clips in history.sqlite lost their content", 10s))
                << app->output();
            // The search still finds it, now shown as unavailable.
            EXPECT_TRUE(app->waitForLine("Popup list shows 1 of", 10s, foundOnce + 1)) << app->output();
            keepScreen("old-payload-gone-after-return");
        }
        ASSERT_TRUE(quit(*app)) << app->output();
    }
    EXPECT_EQ(rowIDs().size(), clips) << "the rows are kept";
}

// A FIFO where the import journal goes, with nothing ever writing into it: the launch reads
// the history, takes copies and quits as ever.
TEST_F(DesktopProcessTest, AFifoInTheImportJournalsPlaceDoesNotHoldTheLaunchUp) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const fs::path home = data.path() / "Velmora";
    fs::create_directories(home);
    fs::permissions(home, fs::perms::owner_all, fs::perm_options::replace);
    ASSERT_EQ(::mkfifo((home / "import-batch.journal").c_str(), 0600), 0);

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    EXPECT_TRUE(app->waitForLine("import-batch.journal is not read: it is not a regular file", 30s)) << app->output();
    ASSERT_TRUE(copyText("a copy beside a FIFO")) << app->output();
    EXPECT_TRUE(app->waitForLine("Copy outcome: saved", 20s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
}

// A quit asked for during a large import: the process has ended within 5 s.
struct QuitMoment {
    const char* name;
    // The quit comes once the import has listed this many batches.
    int batchesListed;
};

void PrintTo(const QuitMoment& moment, std::ostream* out) { *out << moment.name; }

class QuitNearAnImportRoadTest : public DesktopProcessTest, public ::testing::WithParamInterface<QuitMoment> {};

TEST_P(QuitNearAnImportRoadTest, EndsWithinFiveSeconds) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;
    constexpr int items = 20000;
    const fs::path archiveFolder = "/tmp/velmora-road-quit-" + std::to_string(::getpid());
    fs::remove_all(archiveFolder);
    Files::ensurePrivateDirectory(archiveFolder / "staging");
    const auto archive = archiveFolder / "large.vxexport";
    {
        Argon2idKDF kdf;
        ExportArchiveWriter writer(archive, std::nullopt, "road test", Date(780'000'000.0), kdf,
                                   archiveFolder / "staging");
        for (int n = 1; n <= items; ++n) {
            const std::string digits = std::to_string(n);
            ExportItem item("00000000-0000-4000-9000-" + std::string(12 - digits.size(), '0') + digits, "captured",
                            Date(700'000'000.0 + n), false);
            std::string text = "road quit " + digits + " quay";
            while (text.size() < static_cast<std::size_t>(600 + n % 500)) text += " tide";
            item.text = text;
            writer.append(item);
        }
        writer.finish();
    }

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(openImportPanel());
    ASSERT_TRUE(activeWindowIs("Import History")) << app->output();
    ASSERT_TRUE(app->waitForLine("File dialog takes a name: Import History", 10s)) << app->output();
    // Keys lost while the panel was busy: the path is typed anew.
    bool accepted = false;
    for (int attempt = 0; attempt < 3 && !accepted; ++attempt) {
        pressChord(desktop->display(), {XK_Control_L, XK_a});
        typeText(desktop->display(), archive.string());
        accepted = acceptDialog("Import History");
    }
    ASSERT_TRUE(accepted) << app->output();
    ASSERT_TRUE(app->waitForLine("Import batch landed in history.sqlite and listed:", 300s, GetParam().batchesListed))
        << app->output();
    const auto asked = std::chrono::steady_clock::now();
    app->signal(SIGTERM);
    const auto status = app->waitForExit(5s);
    const auto took = std::chrono::duration<double>(std::chrono::steady_clock::now() - asked).count();
    EXPECT_EQ(status, 0) << "still running 5 s after the quit was asked for, or ended in failure\n" << app->output();
    std::fprintf(stderr, "The quit took %.1f s\n", took);
    if (!status) (void)app->waitForExit(120s);
    fs::remove_all(archiveFolder);
}

INSTANTIATE_TEST_SUITE_P(Moments, QuitNearAnImportRoadTest,
                         ::testing::Values(QuitMoment{"DuringIt", 4}),
                         [](const ::testing::TestParamInfo<QuitMoment>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora::testing
