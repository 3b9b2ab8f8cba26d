/*
 * Exercises the service that starts the program at login through an XDG autostart entry, a small
 * desktop file in the user's config folder. Choosing that folder and turning a program path into
 * an Exec value are tested alone, without the fixture. The fixture tests run enable, disable and
 * status against a real temporary folder and look at what is left on disk. Ownership is the thread
 * between them: a marker line in the main group makes an entry the service's own, and an entry
 * without it must survive both calls.
 */
#include "app/shell/launch/LaunchAtLoginError.hpp"
#include "app/shell/launch/LaunchAtLoginService.hpp"
#include "support/TemporaryFolder.hpp"

#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace velmora {
namespace {

using testing::ScopedEnvironment;

namespace fs = std::filesystem;
using Status = LaunchAtLoginService::Status;

std::string readText(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the text is in the file before
    // the service reads it.
    std::ofstream(path) << text;
}


TEST(LaunchAtLoginServiceTest, AutostartFolderFollowsTheBaseDirectoryRules) {
    // An absolute first argument wins. Null, empty and relative values fall back to
    // .config/autostart under the home folder, and with no home either there is no folder to name.
    EXPECT_EQ(LaunchAtLoginService::autostartFolder("/cfg", "/home/ann"), fs::path("/cfg/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder(nullptr, "/home/ann"), fs::path("/home/ann/.config/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder("", "/home/ann"), fs::path("/home/ann/.config/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder("relative/cfg", "/home/ann"), fs::path("/home/ann/.config/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder(nullptr, nullptr), std::nullopt);

    testing::TemporaryFolder config;
    const ScopedEnvironment env("XDG_CONFIG_HOME", config.path().string());
    EXPECT_EQ(LaunchAtLoginService::currentAutostartFolder(), config.path() / "autostart");
}

TEST(LaunchAtLoginServiceTest, ExecValuesAreQuotedAndEscaped) {
    struct Case {
        std::string path;
        std::string exec;
    };
    // Two layers of escaping stack up. A quoted Exec argument puts a backslash before a quote,
    // dollar, backtick or backslash, and the desktop file's string rules then double each
    // backslash. So a"b becomes a\"b and then a\\"b, and a single backslash ends as four. A
    // percent sign is doubled because alone it would start a field code.
    const std::vector<Case> cases{
        {"/usr/bin/velmora", R"("/usr/bin/velmora")"},
        {"/opt/My Apps/velmora", R"("/opt/My Apps/velmora")"},
        {"/opt/a\"b/velmora", R"("/opt/a\\"b/velmora")"},
        {"/opt/$HOME/`x`/velmora", R"("/opt/\\$HOME/\\`x\\`/velmora")"},
        {"/opt/back\\slash/velmora", R"("/opt/back\\\\slash/velmora")"},
        {"/opt/100%/velmora", R"("/opt/100%%/velmora")"},
        {"/opt/caf\u00e9/velmora", "\"/opt/caf\u00e9/velmora\""},
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchAtLoginService::execValue(c.path), c.exec) << c.path;

    // A relative path, control characters and a byte that is not valid UTF-8 are refused rather
    // than escaped.
    for (const std::string bad : {"relative/velmora", "/opt/new\nline/velmora", "/opt/tab\t/velmora", "/opt/\xff/velmora"}) {
        try {
            LaunchAtLoginService::execValue(bad);
            ADD_FAILURE() << "accepted " << bad;
        } catch (const LaunchAtLoginError& error) {
            EXPECT_EQ(error.code(), LaunchAtLoginError::Code::executableUnsupported);
        }
    }
}

class LaunchAtLoginServiceFileTest : public ::testing::Test {
protected:
    // Members initialise in declaration order: folder needs config, and entry and service need
    // folder, so this order must stay. The autostart folder is not created here, which leaves that
    // to enable.
    testing::TemporaryFolder config;
    fs::path folder = config.path() / "autostart";
    fs::path entry = folder / "velmora.desktop";
    LaunchAtLoginService service{folder, "/opt/Velmora Apps/velmora"};
};

TEST_F(LaunchAtLoginServiceFileTest, EnableWritesOurEntryAndDisableRemovesIt) {
    EXPECT_EQ(service.status(), Status::notRegistered);
    EXPECT_FALSE(service.isEnabled());
    EXPECT_NO_THROW(service.disable()) << "nothing registered: nothing to do";

    service.enable();
    EXPECT_EQ(service.status(), Status::enabled);
    EXPECT_TRUE(service.isEnabled());
    EXPECT_FALSE(service.requiresApproval());
    // The whole text is compared, so key order and the final newline count. The space in the
    // program path shows that the Exec value is quoted.
    EXPECT_EQ(readText(entry), "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Velmora\n"
                               "Exec=\"/opt/Velmora Apps/velmora\"\n"
                               "Terminal=false\n"
                               "X-GNOME-Autostart-enabled=true\n"
                               "X-Velmora-LaunchAtLogin=true\n");
    struct stat info {};
    ASSERT_EQ(::stat(entry.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    // No temporary file is left beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    service.enable(); // already enabled: nothing happens
    EXPECT_EQ(service.status(), Status::enabled);

    service.disable();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_EQ(service.status(), Status::notRegistered);
}

TEST_F(LaunchAtLoginServiceFileTest, AnEntryThatIsNotOursIsNeverTouched) {
    const std::string foreign = "[Desktop Entry]\nType=Application\nName=Velmora\nExec=/usr/bin/velmora --minimized\n";
    // Name and location match our entry but the marker is absent, so disable leaves the file and
    // enable throws instead of replacing it.
    writeText(entry, foreign);
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.disable();
    EXPECT_EQ(readText(entry), foreign);
    try {
        service.enable();
        ADD_FAILURE() << "overwrote a foreign entry";
    } catch (const LaunchAtLoginError& error) {
        EXPECT_EQ(error.code(), LaunchAtLoginError::Code::foreignEntry);
    }
    EXPECT_EQ(readText(entry), foreign);

    // A marker outside the main group does not make it ours.
    const std::string elsewhere = foreign + "[Other]\nX-Velmora-LaunchAtLogin=true\n";
    writeText(entry, elsewhere);
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.disable();
    EXPECT_EQ(readText(entry), elsewhere);
}

TEST_F(LaunchAtLoginServiceFileTest, ALinkAtTheEntryPathIsNotFollowed) {
    const fs::path target = config.path() / "elsewhere.desktop";
    writeText(target, "[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\n");
    fs::create_directories(folder);
    // The target carries a valid marker, so following the link would make the entry look like
    // ours. The link itself is judged, and both it and its target survive.
    fs::create_symlink(target, entry);
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.disable();
    EXPECT_TRUE(fs::is_symlink(entry));
    EXPECT_THROW(service.enable(), LaunchAtLoginError);
    EXPECT_EQ(readText(target), "[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\n");
}

TEST_F(LaunchAtLoginServiceFileTest, OurEntrySwitchedOffByTheDesktopIsNotEnabled) {
    service.enable();
    writeText(entry, readText(entry) + "Hidden=true\n");
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.enable(); // ours: rewritten as switched on
    EXPECT_EQ(service.status(), Status::enabled);
    EXPECT_EQ(readText(entry).find("Hidden"), std::string::npos);

    // The status alone would not tell a switched-off entry from a foreign one. The removal below
    // does: the marker is still found although each line ends in CRLF.
    writeText(entry, "[Desktop Entry]\r\nX-GNOME-Autostart-enabled=false\r\nX-Velmora-LaunchAtLogin=true\r\n");
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.disable();
    EXPECT_FALSE(fs::exists(entry)) << "our own entry is removed even when switched off";
}

TEST_F(LaunchAtLoginServiceFileTest, WithoutAKnownProgramNothingIsWritten) {
    LaunchAtLoginService unknown(folder, "");
    EXPECT_EQ(unknown.status(), Status::notFound);
    try {
        unknown.enable();
        ADD_FAILURE() << "enabled without a program";
    } catch (const LaunchAtLoginError& error) {
        EXPECT_EQ(error.code(), LaunchAtLoginError::Code::executableUnknown);
    }
    // The refusal comes before any change on disk: not even the folder was made.
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_NO_THROW(unknown.openSystemSettingsLoginItems());
}

} // namespace
} // namespace velmora
