// What the launch reads at the import journal's place: only a regular file, not
// through a link, and not without bound; never waiting on another process.

#include "app/history/ImportBatchJournal.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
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
