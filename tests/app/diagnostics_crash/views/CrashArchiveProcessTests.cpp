/*
 * Runs the built velmora executable twice against one temporary data folder: the first run crashes
 * on request, and the second turns what the crash left on disk into a retained report, which the
 * test then loads through the archive. The steps work only in that order, because the record file
 * is the link between the two processes. The helpers walk the stored call stack JSON to find a
 * frame by its binary or its symbol.
 */
#include "app/diagnostics/CrashArchive.hpp"
#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/ElfSymbols.hpp"
#include "platform/foundation/BuildIdentity.hpp"
#include "platform/foundation/Hex.hpp"
#include "tests/app/shell_process/VelmoraProcess.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The real executable, built beside this program.
std::filesystem::path velmoraExecutableBesideTests() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "velmora";
}

// The first frame of the crashed thread that `matches`, or null.
template <typename Matches>
nlohmann::json crashedThreadFrame(const std::string& callStack, Matches matches) {
    const auto tree = nlohmann::json::parse(callStack);
    // Only the first entry of callStacks is searched, so the search relies on the crashed thread
    // being listed first. A missing key makes at() throw, which fails the test instead of passing
    // for "no match".
    nlohmann::json level = tree.at("callStacks").at(0).at("callStackRootFrames");
    while (!level.empty()) {
        const auto frame = level.at(0);
        if (matches(frame)) return frame;
        // Goes down one call level by following the first entry of each subFrames. A frame without
        // that key gives an empty array, which ends the loop.
        level = frame.contains("subFrames") ? frame["subFrames"] : nlohmann::json::array();
    }
    return nullptr;
}

// Whether some frame of the crashed thread is resolved to `function`.
bool crashedThreadNames(const std::string& callStack, const std::string& function) {
    return !crashedThreadFrame(callStack, [&](const nlohmann::json& frame) {
                // A frame without a symbol reads as the empty default, so unresolved frames are
                // passed over instead of throwing.
                return frame.value("symbol", "") == function;
            }).is_null();
}

TEST(CrashArchiveProcess, ACrashedRunIsARetainedReportAtTheNextLaunch) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs a display (run under scripts/with-session)";
    const auto executable = velmoraExecutableBesideTests();
    if (!std::filesystem::exists(executable)) GTEST_SKIP() << "build the velmora target first: " << executable;
    testing::TemporaryFolder data;
    testing::TemporaryFolder config;
    const auto dataFolder = data.path() / "Velmora";
    const std::map<std::string, std::string> environment = {
        {"VELMORA_DATA_DIR", dataFolder.string()},
        {"XDG_CONFIG_HOME", config.path().string()},
        {"XDG_DATA_HOME", (data.path() / "share").string()},
        {"XDG_RUNTIME_DIR", ""},
        {"VELMORA_LOG_LEVEL", "info"},
        {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"},
    };

    {
        testing::VelmoraProcess crashing(executable.string(), environment, {"--testing", "--testing-crash=segv"});
        EXPECT_EQ(crashing.waitForExit(60s), -SIGSEGV) << crashing.output();
    }
    // Fatal to the test, because the second launch has nothing to pick up without this record.
    ASSERT_TRUE(std::filesystem::exists(CrashHandler::recordPath(dataFolder)));

    testing::VelmoraProcess next(executable.string(), environment, {"--testing"});
    // Waiting for this line before SIGTERM keeps the shutdown from overtaking the pickup.
    EXPECT_TRUE(next.waitForLine("MetricKit: 1 crash(es), 0 hang(s)", 60s)) << next.output();
    next.signal(SIGTERM);
    EXPECT_EQ(next.waitForExit(30s), 0) << next.output();

    const auto reports = CrashArchive::inDataFolder(dataFolder).load();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].signal, SIGSEGV);
    EXPECT_EQ(reports[0].applicationVersion, BuildIdentity::version());
    // Its frames name the executable by the build id About shows the first 12 digits of.
    const auto file = ElfSymbolFile::open(executable);
    ASSERT_TRUE(file);
    const auto own = crashedThreadFrame(reports[0].callStack, [](const nlohmann::json& frame) {
        return frame.value("binaryName", "") == "velmora";
    });
    ASSERT_FALSE(own.is_null()) << reports[0].callStack;
    EXPECT_EQ(own.value("binaryUUID", ""), lowerHex(file->buildId()));
    // The crash was raised from the executable's own code, which its symbol table names.
    EXPECT_TRUE(crashedThreadNames(reports[0].callStack, "main")) << reports[0].callStack;
    // The record is gone once its report is retained, so a further launch does not find the same
    // crash again.
    EXPECT_FALSE(std::filesystem::exists(CrashHandler::recordPath(dataFolder)));
}

} // namespace
} // namespace velmora
