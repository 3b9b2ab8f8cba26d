/*
 * Checks which managed policy files are accepted, which are passed over silently and which are
 * refused with a log line. Each test prepares a file with chosen contents, type, owner and mode,
 * starts capturing the log, and then reads through a fresh EnterpriseIntegrationManager. Where a
 * refusal is expected to be logged, the log is checked along with the empty result.
 */
#include "PolicyTestSupport.hpp"

#include "app/security/policy/EnterpriseIntegrationManager.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include <sys/stat.h>
#include <unistd.h>

namespace velmora {
namespace {

using namespace policytest;

// A private folder per test holding the managed file. The tests run as root,
// so they can give the file any owner and mode.
class ManagedPolicyFileTest : public ::testing::Test {
protected:
    // Clearing the folder first matters when a process id is reused after an aborted run: a
    // leftover file would break the test that expects none.
    ManagedPolicyFileTest() {
        folder =
            std::filesystem::temp_directory_path() / ("velmora-managed-" + std::to_string(::getpid()) + "-" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        path = folder / "managed-policy.json";
    }
    ~ManagedPolicyFileTest() override { std::filesystem::remove_all(folder); }

    // Truncating an existing file keeps its old mode and owner, so the mode is set explicitly on
    // each write. Opening also follows a symbolic link, so a link left at this path would redirect
    // the write to its target.
    void write(const std::filesystem::path& at, const std::string& contents, mode_t mode = 0644) {
        std::ofstream(at, std::ios::binary | std::ios::trunc) << contents;
        ::chmod(at.c_str(), mode);
    }

    // A new reader per call means that a second read in the same test cannot be answered from
    // state kept by the first.
    std::optional<AdminPolicy> read() const { return EnterpriseIntegrationManager(path).managedAdminPolicy(now); }

    std::filesystem::path folder;
    std::filesystem::path path;
    const Date now = Date(800'000'000);
};

// A missing file is an ordinary state, so unlike a damaged file it leaves no trace in the log.
TEST_F(ManagedPolicyFileTest, NoFileMeansNoPolicyAndNoLogLine) {
    CapturedLog log;
    EXPECT_FALSE(read().has_value());
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ManagedPolicyFileTest, ObjectAndJSONTextFormsDecodeAlike) {
    write(path, R"({"VelmoraAdminPolicy":{"isEnabled":true,"minimumSecurityLevel":"Maximum",)"
                R"("lastUpdated":"2026-03-01T10:00:00Z"}})");
    CapturedLog log;
    const auto fromObject = read();
    ASSERT_TRUE(fromObject.has_value());
    EXPECT_TRUE(log.contains("Loaded managed admin policy override"));

    // Here the policy is a JSON string inside the JSON file, so it has to be parsed a second time.
    // Comparing the encoded forms covers fields beyond those checked one by one below.
    write(path, R"({"VelmoraAdminPolicy":"{\"isEnabled\":true,\"minimumSecurityLevel\":\"Maximum\",)"
                R"(\"lastUpdated\":\"2026-03-01T10:00:00Z\"}"})");
    const auto fromText = read();
    ASSERT_TRUE(fromText.has_value());
    EXPECT_EQ(textOf(fromObject->encoded()), textOf(fromText->encoded()));
    EXPECT_TRUE(fromText->isEnabled);
    // Neither form mentions this flag, so true is the default for an omitted permission.
    EXPECT_TRUE(fromText->allowAIIntegration);
    EXPECT_EQ(fromText->minimumSecurityLevel, SecurityLevel::maximum);
}

// A missing key, or a value that is neither object nor text, counts as no policy and stays silent.
// Once there is an object or text under the key, failure to decode it is logged as an error, as is
// a file that is not a JSON object. isEnabled is mandatory: {"allowAIIntegration":false} alone is
// refused. Dates must be ISO text, so 800000000 fails.
TEST_F(ManagedPolicyFileTest, ContentsThatAreNoPolicy) {
    struct Case {
        const char* name;
        const char* contents;
        bool logged;
    };
    const std::vector<Case> cases = {
        {"no key", R"({"OtherApp":{"isEnabled":true}})", false},
        {"a number under the key", R"({"VelmoraAdminPolicy":1})", false},
        {"an array under the key", R"({"VelmoraAdminPolicy":[{"isEnabled":true}]})", false},
        {"isEnabled left out", R"({"VelmoraAdminPolicy":{"allowAIIntegration":false}})", true},
        {"empty policy object", R"({"VelmoraAdminPolicy":{}})", true},
        {"isEnabled null", R"({"VelmoraAdminPolicy":{"isEnabled":null}})", true},
        {"date as a number", R"({"VelmoraAdminPolicy":{"isEnabled":true,"lastUpdated":800000000}})", true},
        {"text that is not JSON", R"({"VelmoraAdminPolicy":"{isEnabled"})", true},
        {"file that is not JSON", "isEnabled=true", true},
        {"file that is an array", "[1]", true},
    };
    for (const Case& c : cases) {
        write(path, c.contents);
        CapturedLog log;
        EXPECT_FALSE(read().has_value()) << c.name;
        EXPECT_EQ(!log.lines.empty(), c.logged) << c.name;
        if (c.logged) {
            EXPECT_EQ(log.lines.front().first, LogLevel::error) << c.name;
        }
    }
}

// The policy text is valid in each row, so only the state of the file can cause the refusal.
// Matching the reason in the log also catches a file that is turned down by a different check than
// the intended one.
TEST_F(ManagedPolicyFileTest, UnsafeFilesAreRefused) {
    const std::string policy = R"({"VelmoraAdminPolicy":{"isEnabled":true}})";
    const auto writable = folder / "writable.json";
    struct Case {
        const char* name;
        std::function<void()> arrange;
        const char* reason;
    };
    // Modes 0664 and 0646 each add one write bit to the accepted 0644. The oversized file is
    // padded with trailing spaces, which JSON permits, so its length is the only thing wrong with
    // it.
    const std::vector<Case> cases = {
        {"group-writable", [&] { write(path, policy, 0664); }, "writable by others"},
        {"world-writable", [&] { write(path, policy, 0646); }, "writable by others"},
        {"not owned by root",
         [&] {
             // The file is written first and handed over afterwards. A failing ASSERT_EQ leaves
             // only this lambda, not the surrounding test.
             write(path, policy);
             ASSERT_EQ(::chown(path.c_str(), 1000, 1000), 0);
         },
         "not owned by root"},
        {"a symbolic link to a safe file",
         [&] {
             // The target would pass the owner and mode checks by itself, so it is the link that
             // gets refused.
             write(writable, policy, 0644);
             std::filesystem::create_symlink(writable, path);
         },
         "symbolic link"},
        {"a symbolic link to a writable file",
         [&] {
             write(writable, policy, 0666);
             std::filesystem::create_symlink(writable, path);
         },
         "symbolic link"},
        {"a directory", [&] { std::filesystem::create_directory(path); }, "not a regular file"},
        {"too large", [&] { write(path, policy + std::string(EnterpriseIntegrationManager::maximumFileSize, ' ')); },
         "too large"},
    };
    for (const Case& c : cases) {
        // Removes a file, directory or link alike, does not follow links, and accepts a path that
        // does not exist. It has to precede arrange, because creating a link fails if the path is
        // taken.
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(writable);
        c.arrange();
        CapturedLog log;
        EXPECT_FALSE(read().has_value()) << c.name;
        EXPECT_TRUE(log.contains(c.reason)) << c.name;
    }
    // The same contents in a sound file are read.
    std::filesystem::remove_all(path);
    // Mode 0600 shows that the reader looks for forbidden write bits and does not insist on
    // exactly 0644.
    write(path, policy, 0600);
    EXPECT_TRUE(read().has_value());
}

} // namespace
} // namespace velmora
