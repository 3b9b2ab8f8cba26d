/*
 * Checks the begin, end and event lines that signposts write through the Logger, read back from a
 * sink that collects them. An interval's two lines are tied together by an id, so the tests
 * compare ids instead of fixed numbers. Sink and minimum level belong to the Logger and are shared
 * by the whole process, so the fixture sets them before a test and resets them after it. A
 * separate test at the end covers deletion of a leftover debug log.
 */
#include "platform/foundation/Signposts.hpp"
#include "app/diagnostics/FileLogger.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace velmora {
namespace {

class SignpostsTest : public ::testing::Test {
protected:
    // Signposts write nothing at the info level, so the tests need debug. setSink() hands back the
    // sink it replaces, which TearDown() puts back.
    void SetUp() override {
        previous_ = Logger::setSink([this](LogLevel, const std::string&, const std::string& category,
                                           const std::string& message) { lines.push_back(category + ": " + message); });
        Logger::setMinimumLevel(LogLevel::debug);
    }
    // The test's sink captures this and must be gone before the fixture is. The level is set to
    // info outright, not to a remembered value.
    void TearDown() override {
        Logger::setSink(previous_);
        Logger::setMinimumLevel(LogLevel::info);
    }
    // The id of a line "<category>: <name> <kind> id=<n>…".
    static std::string idOf(const std::string& line) {
        std::smatch match;
        // From "begin id=17" this takes "17". A line without an id gives an empty string, so two
        // such lines would compare as equal; the tests therefore check the line text as well.
        return std::regex_search(line, match, std::regex("id=([0-9]+)")) ? match[1].str() : "";
    }

    std::vector<std::string> lines;
    Logger::Sink previous_;
};

TEST_F(SignpostsTest, EndingTwiceWritesTheErrorAndEndingWhileDisabledLeavesTheIntervalOpen) {
    auto state = Signposts::begin(Signposts::capture(), "capture.process");
    Signposts::end(Signposts::capture(), "capture.process", state);
    // Repeats the end on purpose. The state remembers that it was closed, and the repeat is
    // written as an error line with the same id.
    Signposts::end(Signposts::capture(), "capture.process", state);
    ASSERT_EQ(lines.size(), 3u);
    const std::string id = idOf(lines[0]);
    EXPECT_EQ(lines[0], "Capture: capture.process begin id=" + id);
    EXPECT_EQ(lines[1], "Capture: capture.process end id=" + id);
    EXPECT_EQ(lines[2], "Capture: capture.process end id=" + id + " [Error] Interval already ended");

    lines.clear();
    auto later = Signposts::begin(Signposts::ocr(), "ocr.update_item");
    // While signposts are disabled, end() neither writes nor closes the state. After the level
    // returns to debug, the same state can still be ended normally, which makes two lines in total
    // and no error.
    Logger::setMinimumLevel(LogLevel::info);
    Signposts::end(Signposts::ocr(), "ocr.update_item", later);
    EXPECT_TRUE(later->isOpen());
    Logger::setMinimumLevel(LogLevel::debug);
    Signposts::end(Signposts::ocr(), "ocr.update_item", later);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1], "OCR: ocr.update_item end id=" + idOf(lines[0]));
    EXPECT_FALSE(later->isOpen());
}

TEST_F(SignpostsTest, IntervalsPassResultsAndErrorsAndOverlappingOnesGetTheirOwnIDs) {
    const int answer = Signposts::interval(Signposts::crypto(), "crypto.encrypt", [] { return 42; });
    EXPECT_EQ(answer, 42);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(idOf(lines[0]), idOf(lines[1]));

    lines.clear();
    // The exception passes through interval() and only the begin line remains. ScopedInterval,
    // tested below, does write an end in this situation.
    EXPECT_THROW(Signposts::interval(Signposts::security(), "security.secret_scan",
                                     []() -> bool { throw std::runtime_error("scan"); }),
                 std::runtime_error);
    ASSERT_EQ(lines.size(), 1u) << "no end for an interval whose work threw";
    EXPECT_NE(lines[0].find("security.secret_scan begin"), std::string::npos);

    lines.clear();
    // Two intervals with the same name are open together, so only the ids tell them apart. The one
    // begun first also ends first, which shows that they need not be nested.
    auto first = Signposts::begin(Signposts::search(), "search.index_item");
    auto second = Signposts::begin(Signposts::search(), "search.index_item");
    Signposts::end(Signposts::search(), "search.index_item", first);
    Signposts::end(Signposts::search(), "search.index_item", second);
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_NE(idOf(lines[0]), idOf(lines[1]));
    EXPECT_EQ(idOf(lines[2]), idOf(lines[0]));
    EXPECT_EQ(idOf(lines[3]), idOf(lines[1]));

    lines.clear();
    // A milestone is a single point in time: one event line with an id and no matching end.
    Signposts::milestone("history.load.begin");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("PointsOfInterest: history.load.begin event id=", 0), 0u);
}

TEST_F(SignpostsTest, AScopedIntervalEndsOnEveryWayOutAndWritesNothingWhileDisabled) {
    // An early return, a throw, and a coroutine whose frame goes while it waits on another executor.
    const auto leave = [](bool early) {
        const Signposts::ScopedInterval signpost(Signposts::capture(), "capture.store");
        if (early) return 1;
        return 2;
    };
    const auto fail = [] {
        const Signposts::ScopedInterval signpost(Signposts::search(), "search.index_item");
        throw std::runtime_error("index");
    };
    // The signpost lives in the coroutine's frame, so its end line appears when the frame is
    // destroyed. The executor passed in is not run by this test, which leaves the coroutine
    // waiting at the co_await.
    auto waiting = [](Executor& elsewhere) -> Task<void> {
        const Signposts::ScopedInterval signpost(Signposts::ocr(), "ocr.update_item");
        co_await resumeOn(elsewhere);
    };
    struct Case {
        const char* name;
        std::function<void()> run;
        const char* expectedBegin;
    };
    const std::vector<Case> cases{
        {"early return", [&] { EXPECT_EQ(leave(true), 1); }, "Capture: capture.store begin id="},
        {"throw", [&] { EXPECT_THROW(fail(), std::runtime_error); }, "Search: search.index_item begin id="},
        {"frame dropped while waiting",
         [&] {
             ManualExecutor main;
             auto elsewhere = std::make_unique<ManualExecutor>();
             auto handle = spawn(main, waiting(*elsewhere));
             // Runs the coroutine up to its wait, so the begin line is written and the interval is
             // still open.
             main.runUntilIdle();
             EXPECT_EQ(lines.size(), 1u) << "open while it waits";
             elsewhere.reset(); // drops the waiting frame unrun
             main.runUntilIdle();
         },
         "OCR: ocr.update_item begin id="},
    };
    for (const auto& c : cases) {
        lines.clear();
        c.run();
        ASSERT_EQ(lines.size(), 2u) << c.name;
        EXPECT_EQ(lines[0].rfind(c.expectedBegin, 0), 0u) << c.name << ": " << lines[0];
        EXPECT_NE(lines[1].find(" end id=" + idOf(lines[0])), std::string::npos) << c.name << ": " << lines[1];
        // Exactly two lines without an error mark show that the interval was closed once,
        // whichever way the scope was left.
        EXPECT_EQ(lines[1].find("[Error]"), std::string::npos) << c.name;
    }

    lines.clear();
    // With signposts disabled, the work itself must still run and return its value.
    Logger::setMinimumLevel(LogLevel::info);
    EXPECT_EQ(leave(false), 2);
    Signposts::milestone("popup.row_classify");
    EXPECT_TRUE(lines.empty());
}

TEST(FileLoggerTest, RemovesOnlyAStaleDebugLog) {
    testing::TemporaryFolder folder;
    // An empty folder gives false, because the result tells whether a file was removed.
    EXPECT_FALSE(FileLogger::removeStaleDebugLog(folder.path()));

    std::ofstream(folder.path() / "Velmora_debug.log") << "old lines";
    std::ofstream(folder.path() / "other.log") << "kept";
    EXPECT_TRUE(FileLogger::removeStaleDebugLog(folder.path()));
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "Velmora_debug.log"));
    EXPECT_TRUE(std::filesystem::exists(folder.path() / "other.log"));

    // A file that cannot be removed stays, unreported (root removes it anyway).
    if (::geteuid() == 0) return;
    const auto locked = folder.path() / "locked";
    std::filesystem::create_directory(locked);
    std::ofstream(locked / "Velmora_debug.log") << "old";
    ::chmod(locked.c_str(), 0500);
    // Mode 0500 takes away write access to the folder, and deleting a file needs write access to
    // its folder, not to the file. The access is given back below so that the folder's contents
    // can be deleted again.
    EXPECT_FALSE(FileLogger::removeStaleDebugLog(locked));
    EXPECT_TRUE(std::filesystem::exists(locked / "Velmora_debug.log"));
    ::chmod(locked.c_str(), 0700);
}

} // namespace
} // namespace velmora
