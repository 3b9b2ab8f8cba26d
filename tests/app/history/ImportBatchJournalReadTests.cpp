// What the launch reads at the import journal's place: only a regular file, not
// through a link, and not without bound; never waiting on another process.

#include "app/history/ImportBatchJournal.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <string>
#include <unordered_set>
#include <vector>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// Stands in for the writer a FIFO waits for: should the read still be waiting after
// `patience`, a line is written into the FIFO and its end closed, which lets the
// read go on. Whether it had to is the finding.
class FifoWriterOfLastResort {
public:
    FifoWriterOfLastResort(fs::path fifo, std::chrono::seconds patience)
        : thread_([this, fifo = std::move(fifo), patience] {
              std::unique_lock lock(mutex_);
              if (wake_.wait_for(lock, patience, [this] { return done_; })) return;
              lock.unlock();
              const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
              if (fd < 0) return;
              wrote_ = ::write(fd, "written-later\n", 14) == 14;
              ::close(fd);
          }) {}
    ~FifoWriterOfLastResort() { finish(); }

    // The read is over: no writer is wanted. Answers whether one was.
    bool finish() {
        {
            std::lock_guard lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return wrote_;
    }

private:
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    bool wrote_ = false;
    std::thread thread_;
};

struct Place {
    const char* name;
    // Puts something other than a journal at `journal`; `real` is a readable journal beside it.
    void (*make)(const fs::path& journal, const fs::path& real);
};

void PrintTo(const Place& place, std::ostream* out) { *out << place.name; }

class JournalPlaceTest : public ::testing::TestWithParam<Place> {
protected:
    testing::TemporaryFolder folder;
};

TEST_P(JournalPlaceTest, IsNotReadAndTheReadDoesNotWait) {
    const fs::path journal = ImportBatchJournal::pathIn(folder.path());
    const fs::path real = folder / "elsewhere.journal";
    ImportBatchJournal::record(real, {"named-1", "named-2"});
    GetParam().make(journal, real);

    FifoWriterOfLastResort writer(journal, std::chrono::seconds(20));
    const auto read = ImportBatchJournal::read(journal);
    EXPECT_FALSE(writer.finish()) << "the read waited for a writer";
    ASSERT_FALSE(read.has_value()) << read->size() << " ids read";

    // Sweeping it removes nothing, and leaves what is there in place.
    std::size_t asked = 0;
    const auto swept = ImportBatchJournal::sweep(
        journal,
        [&asked, this](const std::string& id) {
            ++asked;
            return folder / id;
        },
        [] { return std::unordered_set<std::string>{}; });
    EXPECT_EQ(swept.removed, 0u);
    EXPECT_EQ(asked, 0u);
    EXPECT_TRUE(fs::exists(fs::symlink_status(journal)));
}

INSTANTIATE_TEST_SUITE_P(
    Places, JournalPlaceTest,
    ::testing::Values(Place{"AFifo", [](const fs::path& journal, const fs::path&) {
                                ASSERT_EQ(::mkfifo(journal.c_str(), 0600), 0);
                            }},
                      Place{"ALinkToAJournal",
                            [](const fs::path& journal, const fs::path& real) { fs::create_symlink(real, journal); }},
                      Place{"AFolder", [](const fs::path& journal, const fs::path&) { fs::create_directory(journal); }},
                      Place{"AFileLongerThanAnyJournal",
                            [](const fs::path& journal, const fs::path&) {
                                { std::ofstream(journal, std::ios::binary) << "named-3\n"; }
                                fs::resize_file(journal, ImportBatchJournal::maximumBytes + 1);
                            }}),
    [](const ::testing::TestParamInfo<Place>& info) { return std::string(info.param.name); });

} // namespace
} // namespace velmora

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A batch that settled while another was in flight is marked so in the journal: the sweep
// after a kill leaves its files alone whatever history.sqlite holds, and takes only the files
// of the batch that never settled. A reader of ids alone never sees the marks; the ids of a
// journal an earlier build wrote belong to no batch.
TEST(ImportJournalBatchMarks, ASettledBatchKeepsItsFilesAndOnlyTheUnsettledOnesAreSwept) {
    testing::TemporaryFolder folder;
    const fs::path journal = ImportBatchJournal::pathIn(folder.path());
    {
        ImportJournalBatches batches(journal);
        const std::uint64_t listed = batches.open({"listed-1", "listed-2"});
        (void)batches.open({"killed-1"});
        batches.close(listed);
    }
    const auto batches = ImportBatchJournal::readBatches(journal);
    ASSERT_TRUE(batches.has_value());
    EXPECT_EQ(batches->settled, (std::vector<std::string>{"listed-1", "listed-2"}));
    EXPECT_EQ(batches->unsettled, (std::vector<std::string>{"killed-1"}));
    EXPECT_TRUE(batches->unnamed.empty());
    EXPECT_EQ(ImportBatchJournal::read(journal), (std::vector<std::string>{"listed-1", "listed-2", "killed-1"}));

    const auto fileOf = [&folder](const std::string& id) { return folder / (id + ".enc"); };
    for (const char* id : {"listed-1", "listed-2", "killed-1"}) std::ofstream(fileOf(id)) << id;
    // history.sqlite has lost every row: the listed clips' files stay all the same.
    const auto swept = ImportBatchJournal::sweep(journal, fileOf, [] { return std::unordered_set<std::string>{}; });
    EXPECT_TRUE(swept.found);
    EXPECT_EQ(swept.removed, 1u);
    EXPECT_TRUE(fs::exists(fileOf("listed-1")));
    EXPECT_TRUE(fs::exists(fileOf("listed-2")));
    EXPECT_FALSE(fs::exists(fileOf("killed-1")));
    EXPECT_FALSE(fs::exists(journal));

    ImportBatchJournal::record(journal, {"earlier-1"});
    const auto earlier = ImportBatchJournal::readBatches(journal);
    ASSERT_TRUE(earlier.has_value());
    EXPECT_EQ(earlier->unnamed, (std::vector<std::string>{"earlier-1"}));
    EXPECT_TRUE(earlier->settled.empty() && earlier->unsettled.empty());
}

// The ids a journal holds before any batch line (all of them, in a journal an earlier build
// wrote) were never marked settled: their files go unless history.sqlite lists the clip or the
// history still holds it, as an unsettled batch's do.
TEST(ImportJournalBatchMarks, IdsBeforeAnyBatchLineAreSweptUnlessTheHistoryHoldsThem) {
    testing::TemporaryFolder folder;
    const fs::path journal = ImportBatchJournal::pathIn(folder.path());
    std::ofstream(journal, std::ios::binary) << "early-lost\nearly-stored\nearly-held\n/batch a\nlisted\n/settled a\n";
    const auto fileOf = [&folder](const std::string& id) { return folder / (id + ".enc"); };
    for (const char* id : {"early-lost", "early-stored", "early-held", "listed"}) std::ofstream(fileOf(id)) << id;

    const auto swept = ImportBatchJournal::sweep(
        journal, fileOf, [] { return std::unordered_set<std::string>{"early-stored"}; },
        [](const std::string& id) { return id == "early-held"; });
    EXPECT_TRUE(swept.found);
    EXPECT_EQ(swept.removed, 1u);
    EXPECT_FALSE(fs::exists(fileOf("early-lost")));
    EXPECT_TRUE(fs::exists(fileOf("early-stored")));
    EXPECT_TRUE(fs::exists(fileOf("early-held")));
    EXPECT_TRUE(fs::exists(fileOf("listed")));
    EXPECT_FALSE(fs::exists(journal));
}

} // namespace
} // namespace velmora
