// The journal of the copies whose payload files are written before their rows
// land: what an earlier run left is read only from a regular file, and stays
// until the launch has swept it; a copy is in it from before its file is
// written until it settles, and the journal is emptied, not removed, once no
// copy is in flight.

#include "app/history/CopyPayloadJournal.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;
using JournalIds = std::unordered_set<std::string>;

std::string textOf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct LeftBehind {
    const char* name;
    // What an earlier run left in the journal's place.
    void (*make)(const fs::path& journal, const fs::path& elsewhere);
    JournalIds read;
    // Whether a copy of this run can still be recorded.
    bool recordable;
};

void PrintTo(const LeftBehind& left, std::ostream* out) { *out << left.name; }

class CopyJournalLeftBehindTest : public ::testing::TestWithParam<LeftBehind> {
protected:
    testing::TemporaryFolder folder;
};

TEST_P(CopyJournalLeftBehindTest, IsReadOnlyFromARegularFileAndKeptUntilSwept) {
    const LeftBehind left = GetParam();
    const fs::path journal = CopyPayloadJournal::pathIn(folder.path());
    const fs::path elsewhere = folder / "elsewhere.journal";
    std::ofstream(elsewhere, std::ios::binary) << "linked-1\n";
    left.make(journal, elsewhere);

    CopyPayloadJournal copies(journal);
    EXPECT_EQ(copies.leftByEarlierRun(), left.read);
    EXPECT_EQ(copies.open("this-run-1"), left.recordable);
    EXPECT_EQ(copies.inFlight("this-run-1"), left.recordable);
    EXPECT_EQ(textOf(elsewhere), "linked-1\n") << "nothing is written through a link";
    copies.close("this-run-1");
    if (!left.recordable) return;

    // Until the launch has swept them, the earlier run's lines stay, and this run's follow them
    // (the copy that settled says so, the journal not being emptied yet); a line cut short goes.
    std::string expected;
    for (const char* id : {"earlier-1", "earlier-2"}) {
        if (left.read.contains(id)) expected += std::string(id) + "\n";
    }
    EXPECT_EQ(textOf(journal), expected + "this-run-1\n-this-run-1\n");
    EXPECT_EQ(CopyPayloadJournal(journal).leftByEarlierRun(), left.read) << "a settled copy is not left in flight";

    // Swept: emptied now that nothing is in flight, and kept as an empty file.
    copies.earlierRunSwept();
    EXPECT_TRUE(copies.leftByEarlierRun().empty());
    EXPECT_EQ(textOf(journal), "");
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(journal)));
}

INSTANTIATE_TEST_SUITE_P(
    Places, CopyJournalLeftBehindTest,
    ::testing::Values(
        LeftBehind{"None", [](const fs::path&, const fs::path&) {}, {}, true},
        LeftBehind{"TwoLines",
                   [](const fs::path& journal, const fs::path&) {
                       std::ofstream(journal, std::ios::binary) << "earlier-1\nearlier-2\n";
                   },
                   {"earlier-1", "earlier-2"}, true},
        LeftBehind{"TheLastLineCutShort",
                   [](const fs::path& journal, const fs::path&) {
                       std::ofstream(journal, std::ios::binary) << "earlier-1\nearlier-cut";
                   },
                   {"earlier-1"}, true},
        LeftBehind{"AFifo", [](const fs::path& journal, const fs::path&) { ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0); },
                   {}, false},
        LeftBehind{"ALinkToAJournal",
                   [](const fs::path& journal, const fs::path& elsewhere) { fs::create_symlink(elsewhere, journal); },
                   {}, false},
        LeftBehind{"AFolder", [](const fs::path& journal, const fs::path&) { fs::create_directory(journal); }, {},
                   false}),
    [](const ::testing::TestParamInfo<LeftBehind>& info) { return std::string(info.param.name); });

TEST(CopyPayloadJournalTest, NamesEachCopyFromBeforeItsFileUntilItSettlesAndIsEmptiedWhenNoneIsInFlight) {
    testing::TemporaryFolder folder;
    const fs::path journal = CopyPayloadJournal::pathIn(folder.path());
    std::ofstream(journal, std::ios::binary) << "earlier-1\n";
    CopyPayloadJournal copies(journal);

    ASSERT_TRUE(copies.open("copy-1"));
    ASSERT_TRUE(copies.open("copy-2"));
    EXPECT_EQ(textOf(journal), "earlier-1\ncopy-1\ncopy-2\n");
    struct stat st {};
    ASSERT_EQ(::stat(journal.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    copies.close("copy-1");
    EXPECT_EQ(textOf(journal), "earlier-1\ncopy-1\ncopy-2\n-copy-1\n") << "the earlier run's line waits for the sweep";
    EXPECT_EQ(copies.leftByEarlierRun(), JournalIds{"earlier-1"});
    EXPECT_EQ(CopyPayloadJournal(journal).leftByEarlierRun(), (JournalIds{"earlier-1", "copy-2"}))
        << "what a run killed now leaves in flight";

    ASSERT_TRUE(copies.open("copy-3"));
    copies.earlierRunSwept();
    EXPECT_TRUE(copies.inFlight("copy-3"));
    copies.close("copy-2");
    EXPECT_EQ(textOf(journal), "earlier-1\ncopy-1\ncopy-2\n-copy-1\ncopy-3\n-copy-2\n")
        << "a copy in flight keeps the journal";
    copies.close("copy-3");
    EXPECT_EQ(textOf(journal), "");

    // A journal emptied in place is added to from its start.
    ASSERT_TRUE(copies.open("copy-4"));
    EXPECT_EQ(textOf(journal), "copy-4\n");
    copies.close("copy-4");
    EXPECT_EQ(textOf(journal), "");
    EXPECT_FALSE(copies.inFlight("copy-4"));
    // Until the history is loaded a settled copy is still this run's; then it is forgotten, and
    // one that settles later is this run's only while in flight.
    EXPECT_TRUE(copies.copiedThisRun("copy-4"));
    EXPECT_TRUE(copies.copiedThisRun("copy-1"));
    EXPECT_FALSE(copies.copiedThisRun("earlier-1"));
    copies.historyLoaded();
    EXPECT_FALSE(copies.copiedThisRun("copy-4"));
    ASSERT_TRUE(copies.open("copy-6"));
    EXPECT_TRUE(copies.copiedThisRun("copy-6"));
    copies.close("copy-6");
    EXPECT_FALSE(copies.copiedThisRun("copy-6"));

    // The next run reads what a run killed in flight leaves.
    ASSERT_TRUE(copies.open("copy-5"));
    const CopyPayloadJournal nextRun(journal);
    EXPECT_EQ(nextRun.leftByEarlierRun(), JournalIds{"copy-5"});
}

} // namespace
} // namespace velmora
