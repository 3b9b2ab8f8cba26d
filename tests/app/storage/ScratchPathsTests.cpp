/*
 * Checks where scratch folders are placed, who may enter them and when the sweep removes them.
 * Environment variables decide the place, so the fixture points VELMORA_DATA_DIR at a temporary
 * folder and puts the old value back afterwards. Scopes and the staging folder are made inside the
 * container found there, and the tests check their modes, contents and ages on disk.
 */
#include "app/crypto/storage/ScratchPaths.hpp"
#include "app/storage/StorageTestSupport.hpp"
#include "platform/foundation/FileError.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::optional<std::string>& value) : name_(name) {
        // The old value is copied before the variable changes, since a later setenv may invalidate
        // getenv's pointer. No value unsets the variable, while an empty string sets it to empty;
        // the tests need both cases.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }
    // Each object puts back the value it found, so two on the same variable must end in reverse
    // order of creation, as nested scopes do.
    ~ScopedEnv() {
        if (old_) {
            ::setenv(name_, old_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

void setModified(const fs::path& path, Date when) {
    const struct timespec times[2] = {{static_cast<time_t>(when.timeIntervalSince1970()), 0},
                                      {static_cast<time_t>(when.timeIntervalSince1970()), 0}};
    // The two times are last access and last modification. A failed ASSERT leaves only this
    // helper; the calling test goes on.
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

class ScratchPathsTests : public ::testing::Test {
protected:
    TemporaryFolder root;
    // Declared after root because it uses root's path; it is also destroyed first.
    ScopedEnv dataDir{"VELMORA_DATA_DIR", root.path().string()};
    fs::path container = root.path() / "Velmora-Scratch";
};

TEST_F(ScratchPathsTests, TheContainerIsNeverASharedTemporaryFolder) {
    EXPECT_EQ(ScratchPaths::container(), container);
    TemporaryFolder runtime;
    ::chmod(runtime.path().c_str(), 0700);
    ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());
    {
        // An empty value counts as no value, so the choice falls to the runtime folder, which is
        // private at mode 0700.
        ScopedEnv empty("VELMORA_DATA_DIR", std::string());
        EXPECT_EQ(ScratchPaths::container(), runtime.path() / "Velmora-Scratch");
    }
    // A runtime folder others may enter is not used.
    ::chmod(runtime.path().c_str(), 0755);
    ScopedEnv unset("VELMORA_DATA_DIR", std::nullopt);
    ScopedEnv home("XDG_DATA_HOME", (root.path() / "share").string());
    EXPECT_EQ(ScratchPaths::container(), root.path() / "share" / "Velmora" / "Velmora-Scratch");
}

TEST_F(ScratchPathsTests, ScopesArePrivateAndDistinct) {
    const auto first = ScratchPaths::makeScope("cloudkit-asset");
    const auto second = ScratchPaths::makeScope("cloudkit-asset");
    EXPECT_NE(first.directory, second.directory);
    EXPECT_EQ(first.directory.parent_path(), container);
    EXPECT_TRUE(first.directory.filename().string().starts_with("cloudkit-asset-"));
    // The 36 characters after the prefix are what sets two scopes of the same name apart.
    EXPECT_EQ(first.directory.filename().string().size(), std::string("cloudkit-asset-").size() + 36);
    EXPECT_EQ(modeOf(first.directory), 0700u);
    EXPECT_EQ(modeOf(container), 0700u);
    EXPECT_EQ(modeOf(ScratchPaths::exportStaging()), 0700u);
    EXPECT_THROW(ScratchPaths::makeScope("../escape"), FileError);

    const Bytes one{1, 2, 3};
    const Bytes two{4, 5};
    first.write(one, "asset.bin");
    // The second write replaces the first: two bytes remain, and the folder still holds a single
    // entry.
    const fs::path file = first.write(two, "asset.bin");
    EXPECT_EQ(fileText(file), "\x04\x05");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(std::distance(fs::directory_iterator(first.directory), fs::directory_iterator{}), 1);
    EXPECT_THROW(first.write(one, "../outside"), FileError);

    first.dispose();
    EXPECT_FALSE(fs::exists(first.directory));
    EXPECT_NO_THROW(first.dispose());
}

TEST_F(ScratchPathsTests, AContainerThatIsALinkOrSomeoneElsesIsRefused) {
    TemporaryFolder elsewhere;
    fs::create_symlink(elsewhere.path(), container);
    EXPECT_THROW(ScratchPaths::makeScope("x"), FileError);
    EXPECT_THROW(ScratchPaths::exportStaging(), FileError);
    // The refusal must come before anything is created, or a folder made through the link would
    // appear here.
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(ScratchPathsTests, TheSweepRemovesOnlyStaleScopesAndNeverTheStagingFolder) {
    EXPECT_EQ(ScratchPaths::sweepStale(3600, Date::now()), 0u); // no container yet
    const Date now = Date::now();
    const auto stale = ScratchPaths::makeScope("stale");
    stale.write(Bytes{1}, "f");
    const auto fresh = ScratchPaths::makeScope("fresh");
    const fs::path staging = ScratchPaths::exportStaging();
    const fs::path hidden = container / ".hidden";
    fs::create_directory(hidden);
    // Set after the write above, because adding a file renews its folder's modification time.
    // setModified cuts the fraction of a second, which adds less than one second of age: this
    // scope is at least 3601 seconds old, and the fresh one stays under 3600.
    setModified(stale.directory, Date(now.timeIntervalSinceReferenceDate() - 3601));
    setModified(fresh.directory, Date(now.timeIntervalSinceReferenceDate() - 3599));
    // By far the oldest entry, so its age alone would have it removed.
    setModified(staging, Date(now.timeIntervalSinceReferenceDate() - 100000));
    setModified(hidden, Date(now.timeIntervalSinceReferenceDate() - 7200));

    // The two are the stale scope, counted once although it holds a file, and the hidden folder,
    // which makeScope did not create.
    EXPECT_EQ(ScratchPaths::sweepStale(3600, now), 2u);
    EXPECT_FALSE(fs::exists(stale.directory));
    EXPECT_FALSE(fs::exists(hidden));
    EXPECT_TRUE(fs::exists(fresh.directory));
    EXPECT_TRUE(fs::exists(staging));
}

} // namespace
} // namespace velmora::testing
