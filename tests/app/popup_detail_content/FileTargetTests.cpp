/*
 * Checks how resolveFileTargets turns a clip's text, an optional payload and a home folder into
 * the paths of files that exist. Both tables run against real files in a temporary folder, because
 * the answer depends on what is on disk. A payload with a non-empty list decides the result;
 * otherwise the text is read line by line, in order.
 */
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// A private folder with a home inside it, a few files and a folder.
class DetailFileTargetsTest : public ::testing::Test {
protected:
    DetailFileTargetsTest() {
        fs::create_directories(home / "Documents");
        touch(home / "Documents" / "report.pdf");
        touch(root / "one.txt");
        touch(root / "two words.txt");
        fs::create_directories(root / "folder");
    }

    // The temporary stream closes at the end of the statement, so the file is on disk when the
    // call returns.
    static void touch(const fs::path& path) { std::ofstream(path) << "x"; }
    std::string at(const std::string& name) const { return (root / name).string(); }

    // Has to stay declared before root and home: members are initialised in declaration order, and
    // both take their path from it.
    TemporaryFolder folder;
    fs::path root = folder.path();
    fs::path home = folder.path() / "home";
};

struct TextCase {
    const char* name;
    std::string text;
    std::vector<std::string> expected;
};

TEST_F(DetailFileTargetsTest, EachLineOfTheTextGivesAtMostOneExistingTarget) {
    const std::string report = (home / "Documents" / "report.pdf").string();
    // A file URL counts when its host is empty or localhost, and %20 in it becomes a space. Order
    // and repeats are kept. The bytes E2 80 A8 are the line separator in UTF-8, which splits lines
    // as a newline does.
    const std::vector<TextCase> cases = {
        {"only the second of two paths exists", at("gone.txt") + "\n" + at("one.txt"), {at("one.txt")}},
        {"tilde expands to the home folder", "~/Documents/report.pdf", {report}},
        {"a lone tilde is the home folder", "~", {home.string()}},
        {"another user's tilde is not expanded", "~root", {}},
        {"spaces around an existing path", "   " + at("two words.txt") + " \t", {at("two words.txt")}},
        {"a folder counts", at("folder"), {at("folder")}},
        {"file URL, percent-encoded", "file://" + root.string() + "/two%20words.txt", {at("two words.txt")}},
        {"file URL with localhost", "file://localhost" + at("one.txt"), {at("one.txt")}},
        {"file URL of a gone file", "file://" + at("gone.txt"), {}},
        {"file URL on another host", "file://server" + at("one.txt"), {}},
        {"relative path", "one.txt", {}},
        {"web link", "https://example.com/one.txt", {}},
        {"plain words", "meeting notes", {}},
        {"same path twice gives it twice", at("one.txt") + "\n" + at("one.txt"), {at("one.txt"), at("one.txt")}},
        {"CRLF, blank lines and a line separator",
         at("one.txt") + "\r\n\r\n" + at("folder") + "\xE2\x80\xA8" + at("two words.txt"),
         {at("one.txt"), at("folder"), at("two words.txt")}},
        {"empty text", "", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DetailPreviewPanel::resolveFileTargets(c.text, std::nullopt, home), c.expected) << c.name;
    }
}

TEST_F(DetailFileTargetsTest, WithoutAHomeFolderATildePathResolvesToNothing) {
    // The report exists under the fixture's home, but an empty home path gives the tilde nothing
    // to expand to.
    EXPECT_TRUE(DetailPreviewPanel::resolveFileTargets("~/Documents/report.pdf", std::nullopt, {}).empty());
}

struct PayloadCase {
    const char* name;
    // No list and an empty list are separate inputs, though both hand the decision to the text.
    std::optional<std::vector<std::string>> fileURLs;
    std::string text;
    std::vector<std::string> expected;
};

TEST_F(DetailFileTargetsTest, APayloadWithFilesDecidesAloneAndAnEmptyListFallsBackToTheText) {
    // In the third row the payload lists one gone file, so the result is empty even though one.txt
    // from the text exists: what counts is that the list has entries, not that they resolve.
    const std::vector<PayloadCase> cases = {
        {"payload URLs decide, the text is not read",
         std::vector<std::string>{"file://" + at("folder"), "file://" + at("gone.txt")},
         at("one.txt"),
         {at("folder")}},
        {"payload paths as stored", std::vector<std::string>{at("two words.txt")}, "", {at("two words.txt")}},
        {"nothing in the payload exists", std::vector<std::string>{"file://" + at("gone.txt")}, at("one.txt"), {}},
        {"empty list falls back to the text", std::vector<std::string>{}, at("one.txt"), {at("one.txt")}},
        {"no list falls back to the text", std::nullopt, at("one.txt"), {at("one.txt")}},
    };
    for (const auto& c : cases) {
        ClipboardData payload;
        payload.fileURLs = c.fileURLs;
        EXPECT_EQ(DetailPreviewPanel::resolveFileTargets(c.text, payload, home), c.expected) << c.name;
    }
}

} // namespace
} // namespace velmora::testing
