#include "app/crypto/FileBookmark.hpp"
#include "app/storage/StorageTestSupport.hpp"

#include <gtest/gtest.h>

namespace velmora::testing {
namespace {

TEST(FileBookmarkTests, ResolvesByStoredPathInOrder) {
    TemporaryFolder folder;
    writeText(folder / "a file.txt", "a");
    std::filesystem::create_directory(folder / "dir");
    const std::string asURL = "file://" + (folder / "a%20file.txt").string();
    const std::string plain = (folder / "dir").string();
    const std::string gone = "file://" + (folder / "gone.txt").string();
    const std::vector<std::string> urls{gone, asURL, plain, "https://example.com/x", "relative.txt"};

    const std::vector<std::string> expected{asURL, plain};
    EXPECT_EQ(FileBookmark::resolveAll(urls, std::nullopt), expected);
    // Bookmark data cannot follow a file here; the paths decide.
    EXPECT_EQ(FileBookmark::resolveAll(urls, std::vector<Bytes>{Bytes{1, 2}, Bytes{}}), expected);

    std::filesystem::remove(folder / "a file.txt");
    std::filesystem::remove(folder / "dir");
    EXPECT_TRUE(FileBookmark::resolveAll(urls, std::nullopt).empty());
}

TEST(FileBookmarkTests, OnlyLocalFileURLsGiveAPath) {
    EXPECT_EQ(FileBookmark::localPath("file:///tmp/x%2Fy"), "/tmp/x/y");
    EXPECT_EQ(FileBookmark::localPath("file://localhost/etc/hosts"), "/etc/hosts");
    EXPECT_EQ(FileBookmark::localPath("/plain/path"), "/plain/path");
    EXPECT_EQ(FileBookmark::localPath("file://server/share/x"), std::nullopt);
    EXPECT_EQ(FileBookmark::localPath("file:///bad%zz"), std::nullopt);
    EXPECT_EQ(FileBookmark::localPath("file:///nul%00byte"), std::nullopt);
}

} // namespace
} // namespace velmora::testing
