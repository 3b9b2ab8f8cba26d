// Against the real executable on a desktop of the test's own: a history.sqlite that loses rows
// after a quit brings back every clip no erasure took, whatever its date. A pin Clear History
// kept comes back after the file is emptied; rows deleted from the middle or the start of a
// file that still holds rows come back; the clips Clear History took stay out.

#include "core/history/HistoryStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include <X11/keysym.h>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Each test here runs the application twice over one data folder: a first run makes copies and
// quits, the test damages history.sqlite while no application runs, and a second run has to repair
// it. The set of row ids read after the first quit is the reference, and the ids read after the
// second quit must equal it. The log lines waited for in between carry counts worked out from that
// set. The fixture supplies the row reader, the SQL runner and the intent client, and the
// parameterised suite below builds on it.
class ErasureRecordRoadTest : public DesktopProcessTest {
protected:
    fs::path home() const { return data.path() / "Velmora"; }

    std::set<std::string> storedRowIDs() const {
        const auto rows = HistoryStore::readClipIDs(home() / "history.sqlite");
        return {rows.begin(), rows.end()};
    }

    // An ASSERT that fails here leaves only this helper, so a caller has to check the effect
    // itself, as the row count after the DELETE does.
    void runSQL(const std::string& statement) {
        sqlite3* db = nullptr;
        // Without SQLITE_OPEN_CREATE a missing file is an error, not a new empty database that
        // would hide a wrong path.
        ASSERT_EQ(sqlite3_open_v2((home() / "history.sqlite").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, statement.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        // The message is freed only after the check above has printed it; on success it is still
        // null, which sqlite3_free accepts.
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // `velmora intent …` over the automation socket of the application running.
    std::string askIntent(const std::vector<std::string>& arguments) {
        std::vector<std::string> command{"intent"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        auto environment = this->environment();
        // Must be the same folder that allowIntents gives the application, or client and
        // application would look for the socket in different places.
        environment["XDG_RUNTIME_DIR"] = (data.path() / "run").string();
        VelmoraProcess client(executable, environment, command);
        (void)client.waitForExit(30s);
        // A client that timed out also ends up here; the caller notices by the text it expects
        // being absent.
        return client.output();
    }

    // Call this before startOnDesktop, since a process gets its environment when it starts.
    void allowIntents() {
        fs::create_directory(data.path() / "run");
        fs::permissions(data.path() / "run", fs::perms::owner_all);
        extraEnvironment["XDG_RUNTIME_DIR"] = (data.path() / "run").string();
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config.path() / "Velmora" / "defaults.json"));
        settings.set("velmora.agents.allowed", DefaultsValue(true));
    }
};

TEST_F(ErasureRecordRoadTest, APinClearHistoryKeptComesBackAfterTheStoreIsEmptied) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    allowIntents();
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    ASSERT_TRUE(app->waitForLine("Automation socket ready", 30s)) << app->output();
    for (int n = 1; n <= 5; ++n) ASSERT_TRUE(copyText("clear road copy " + std::to_string(n))) << app->output();

    // The fifth, the newest, pinned from the popup.
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 5 of", 10s)) << app->output();
    pressChord(desktop->display(), {XK_Control_L, XK_p});
    ASSERT_TRUE(app->waitForLine("pinned: true", 10s)) << app->output();
    pressChord(desktop->display(), {XK_Escape});

    const std::string cleared = askIntent({"clear"});
    ASSERT_NE(cleared.find("Cleared 4 items. 1 pinned items and snippets kept."), std::string::npos) << cleared;
    ASSERT_TRUE(copyText("clear road copy after the clear")) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::set<std::string> kept = storedRowIDs();
    // Five copies less the four cleared leave the pin, and the later copy makes two; the log lines
    // below expect that number.
    ASSERT_EQ(kept.size(), 2u);

    // Emptied as a cleaning tool leaves it.
    for (const char* side : {"-wal", "-shm"}) fs::remove(fs::path((home() / "history.sqlite").string() + side));
    // Zero bytes is still a valid database to SQLite, one without tables, so this is neither a
    // missing file nor a corrupt one.
    fs::resize_file(home() / "history.sqlite", 0);

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 2 clips loaded", 60s)) << app->output();
    EXPECT_TRUE(app->waitForLine("Velmora recovered 2 clips from the clips' payload files into a new history", 30s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("Told the user: Velmora repaired its clipboard history", 30s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    // Ids are compared because a count of two would also be met by two of the cleared clips.
    EXPECT_EQ(storedRowIDs(), kept) << "the pin and the later copy, not the four the clear took";
}

// Which half of the rows goes: the middle one or the oldest.
struct RowsTakenOut {
    const char* name;
    // A word, not a number: "middle" is turned into a row offset in the test, and any other value
    // means 0.
    const char* offset;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// RowsTakenOut.
void PrintTo(const RowsTakenOut& taken, std::ostream* out) { *out << taken.name; }

class RowsTakenOutRoadTest : public ErasureRecordRoadTest, public ::testing::WithParamInterface<RowsTakenOut> {};

TEST_P(RowsTakenOutRoadTest, EveryClipComesBackWhateverItsDate) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    for (int n = 1; n <= 12; ++n) ASSERT_TRUE(copyText("rows road copy number " + std::to_string(n))) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    const std::set<std::string> copied = storedRowIDs();
    // Fewer rows than the twelve copies are tolerated, so all later figures derive from the size
    // of this set.
    ASSERT_GE(copied.size(), 8u) << app->output();
    const std::size_t half = copied.size() / 2;
    // With 12 rows, half is 6 and the middle offset 3, so rows 4 to 9 go and both ends stay;
    // offset 0 takes rows 1 to 6.
    const std::string offset = std::string(GetParam().offset) == "middle" ? std::to_string(half / 2) : "0";
    // The inner SELECT is ordered by rowid so that LIMIT and OFFSET pick a definite run of rows.
    runSQL("DELETE FROM clips WHERE rowid IN (SELECT rowid FROM clips ORDER BY rowid LIMIT " + std::to_string(half) +
           " OFFSET " + offset + ");");
    ASSERT_EQ(storedRowIDs().size(), copied.size() - half);

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: " + std::to_string(copied.size()) + " clips loaded", 60s))
        << app->output();
    // The wording ends in "into the history" here, against "into a new history" for the emptied
    // file, so it also shows which kind of recovery ran.
    EXPECT_TRUE(app->waitForLine(
        "Velmora recovered " + std::to_string(half) + " clips from the clips' payload files into the history", 30s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("Told the user: Velmora repaired its clipboard history", 30s)) << app->output();
    ASSERT_TRUE(quit(*app)) << app->output();
    EXPECT_EQ(storedRowIDs(), copied);
}

INSTANTIATE_TEST_SUITE_P(Taken, RowsTakenOutRoadTest,
                         ::testing::Values(RowsTakenOut{"TheMiddleHalf", "middle"},
                                           RowsTakenOut{"TheOldestHalf", "oldest"}),
                         [](const ::testing::TestParamInfo<RowsTakenOut>& info) {
                             // Becomes the suffix of the test's name, so it must be unique and
                             // hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace velmora::testing
