/*
 * Looks up sound files in a temporary tree laid out like the XDG data folders, then checks the
 * choice of names, folders and player program. The lookup test adds files step by step, each
 * outranking the ones already there, so its order matters. The second test touches no sound files:
 * it passes in environment maps and a program lookup of its own, which keeps the results
 * independent of the machine.
 */
#include "app/shell/SoundTheme.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace velmora {
namespace {

namespace fs = std::filesystem;

class SoundThemeTest : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("velmora-sounds-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                            "-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
        fs::create_directories(root);
    }
    // remove_all deletes a symbolic link itself and does not follow it, so the link made in the
    // lookup test needs no special care.
    void TearDown() override { fs::remove_all(root); }
    // Parent folders come first because an ofstream does not create them. The stream is a
    // temporary, so the file is written and closed before its path is returned.
    fs::path put(const fs::path& relative) {
        const auto file = root / relative;
        fs::create_directories(file.parent_path());
        std::ofstream(file) << "sound";
        return file;
    }
    fs::path root;
};

TEST_F(SoundThemeTest, TheUsersThemeComesFirstThenFreedesktopAndOnlyRegularFiles) {
    const auto user = root / "user", system = root / "system";
    // Nothing exists for ocean yet, so the freedesktop file answers a request for that theme.
    const auto fallback = put("system/sounds/freedesktop/stereo/complete.oga");
    EXPECT_EQ(SoundTheme::findFile("complete", {user, system}, "ocean"), fallback);
    // The wanted theme beats freedesktop within the same folder, and the file extension may
    // differ.
    const auto themed = put("system/sounds/ocean/stereo/complete.wav");
    EXPECT_EQ(SoundTheme::findFile("complete", {user, system}, "ocean"), themed);
    const auto own = put("user/sounds/ocean/stereo/complete.ogg");
    EXPECT_EQ(SoundTheme::findFile("complete", {user, system}, "ocean"), own);

    // A link is not followed, and names cannot leave the theme folder.
    fs::create_directories(root / "user/sounds/freedesktop/stereo");
    // The link's target exists and is a regular file, and only the user folder is searched below,
    // so a lookup that followed links would find it.
    fs::create_symlink(fallback, root / "user/sounds/freedesktop/stereo/dialog-error.oga");
    EXPECT_FALSE(SoundTheme::findFile("dialog-error", {user}));
    EXPECT_FALSE(SoundTheme::findFile("../ocean/stereo/complete", {user}));
    // From user/sounds this theme name would lead to the system folder's ocean theme, where
    // complete.wav exists. The empty result therefore comes from refusing the name, not from a
    // missing file.
    EXPECT_FALSE(SoundTheme::findFile("complete", {user}, "../../system/sounds/ocean"));
}

TEST_F(SoundThemeTest, FeedbackNamesDirectoriesAndThePlayer) {
    EXPECT_EQ(SoundTheme::themeName("Tink"), "complete");
    EXPECT_EQ(SoundTheme::themeName("Basso"), "dialog-error");
    EXPECT_FALSE(SoundTheme::themeName("Glass"));

    EXPECT_EQ(SoundTheme::dataDirectories({{"HOME", "/home/u"}}),
              (std::vector<fs::path>{"/home/u/.local/share", "/usr/local/share", "/usr/share"}));
    // Relative and empty entries of the list are dropped, and the others keep their order after
    // the user's own folder.
    EXPECT_EQ(SoundTheme::dataDirectories({{"XDG_DATA_HOME", "/d"}, {"XDG_DATA_DIRS", "/a:relative::/b"}}),
              (std::vector<fs::path>{"/d", "/a", "/b"}));

    std::set<std::string> installed;
    // installed is captured by reference, so each later assignment changes what this lookup finds.
    const auto which = [&](const std::string& program) -> std::optional<std::string> {
        if (!installed.count(program)) return std::nullopt;
        return "/usr/bin/" + program;
    };
    EXPECT_FALSE(SoundTheme::player("/s/complete.oga", which)) << "nothing installed: silence";
    installed = {"aplay"};
    EXPECT_FALSE(SoundTheme::player("/s/complete.oga", which)) << "aplay plays WAV only";
    const auto wav = SoundTheme::player("/s/complete.wav", which);
    ASSERT_TRUE(wav);
    EXPECT_EQ(wav->program, "/usr/bin/aplay");
    EXPECT_EQ(wav->arguments, (std::vector<std::string>{"/s/complete.wav"}));
    // The set has no order of preference, so the choice of paplay over pw-play is made by
    // player().
    installed = {"aplay", "pw-play", "paplay"};
    EXPECT_EQ(SoundTheme::player("/s/complete.oga", which)->program, "/usr/bin/paplay");
}

} // namespace
} // namespace velmora
