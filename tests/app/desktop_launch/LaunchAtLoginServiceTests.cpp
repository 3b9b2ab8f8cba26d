#include "app/desktop/launch/LaunchAtLoginError.hpp"
#include "app/desktop/launch/LaunchAtLoginService.hpp"
#include "support/TemporaryFolder.hpp"

#include "tests/support/ScopedEnvironment.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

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
    std::ofstream(path) << text;
}


TEST(LaunchAtLoginServiceTest, AutostartFolderFollowsTheBaseDirectoryRules) {
    EXPECT_EQ(LaunchAtLoginService::autostartFolder("/cfg", "/home/ann"), fs::path("/cfg/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder(nullptr, "/home/ann"), fs::path("/home/ann/.config/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder("", "/home/ann"), fs::path("/home/ann/.config/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder("relative/cfg", "/home/ann"), fs::path("/home/ann/.config/autostart"));
    EXPECT_EQ(LaunchAtLoginService::autostartFolder(nullptr, nullptr), std::nullopt);

    testing::TemporaryFolder config;
    const ScopedEnvironment env("XDG_CONFIG_HOME", config.path().string());
    EXPECT_EQ(LaunchAtLoginService::currentAutostartFolder(), config.path() / "autostart");
}

TEST(LaunchAtLoginServiceTest, TheCurrentUsersEntryStartsTheRunningProgram) {
    testing::TemporaryFolder config;
    const ScopedEnvironment env("XDG_CONFIG_HOME", config.path().string());
    auto service = LaunchAtLoginService::forCurrentUser();
    EXPECT_EQ(service.entryPath(), config.path() / "autostart" / "velmora.desktop");
    service.enable();
    const auto program = fs::read_symlink("/proc/self/exe");
    EXPECT_NE(readText(service.entryPath()).find("\nExec=" + LaunchAtLoginService::execValue(program) + "\n"),
              std::string::npos);
    service.disable();
    EXPECT_FALSE(fs::exists(service.entryPath()));
}

TEST(LaunchAtLoginServiceTest, OwnershipAndSwitchAreReadFromTheMainGroupOnly) {
    using State = LaunchAtLoginService::EntryState;
    struct Case {
        const char* entry;
        State state;
    };
    const Case cases[] = {
        {"[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\n", {true, false}},
        {"[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\nHidden=true\n", {true, true}},
        {"[Desktop Entry]\nX-Velmora-LaunchAtLogin = true\nHidden = true\n", {true, true}},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", {false, true}},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", {false, false}},
        {"[Desktop Entry]\nName=x\n[Desktop Action Quit]\nHidden=true\nX-Velmora-LaunchAtLogin=true\n", {false, false}},
        {"# Hidden=true\n[Desktop Entry]\n#X-Velmora-LaunchAtLogin=true\n", {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(LaunchAtLoginService::inspect(c.entry), c.state) << c.entry;
    EXPECT_EQ(LaunchAtLoginService::inspect(LaunchAtLoginService::entryText("/usr/bin/velmora")), (State{true, false}));
}

TEST(LaunchAtLoginServiceTest, ExecValuesAreQuotedAndEscaped) {
    struct Case {
        std::string path;
        std::string exec;
    };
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
    EXPECT_EQ(readText(entry), "[Desktop Entry]\n"
                               "Type=Application\n"
                               "Name=Velmora\n"
                               "Comment=Clipboard history\n"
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
    writeText(entry, foreign);
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.disable();
    EXPECT_EQ(readText(entry), foreign);
    try {
        service.enable();
        ADD_FAILURE() << "overwrote a foreign entry";
    } catch (const LaunchAtLoginError& error) {
        EXPECT_EQ(error.code(), LaunchAtLoginError::Code::foreignEntry);
        EXPECT_EQ(std::string(error.what()), "Another autostart entry named velmora.desktop already exists in " +
                                                 folder.string() + "; Velmora left it unchanged.");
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
    fs::create_symlink(target, entry);
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.disable();
    EXPECT_TRUE(fs::is_symlink(entry));
    EXPECT_THROW(service.enable(), LaunchAtLoginError);
    EXPECT_EQ(readText(target), "[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\n");
}

TEST_F(LaunchAtLoginServiceFileTest, OurEntrySwitchedOffByTheDesktopIsNotEnabled) {
    // Our entry as a desktop's startup-applications tool leaves it when switched off.
    writeText(entry, "[Desktop Entry]\nType=Application\nExec=velmora\nX-Velmora-LaunchAtLogin=true\nHidden = true\n");
    EXPECT_EQ(service.status(), Status::notRegistered);
    service.enable(); // ours: written afresh, switched on
    EXPECT_EQ(service.status(), Status::enabled);
    EXPECT_EQ(readText(entry), LaunchAtLoginService::entryText("/opt/Velmora Apps/velmora"));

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
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_NO_THROW(unknown.openSystemSettingsLoginItems());

    LaunchAtLoginService unplaced(fs::path(), "/usr/bin/velmora");
    EXPECT_EQ(unplaced.status(), Status::notFound);
    try {
        unplaced.enable();
        ADD_FAILURE() << "enabled without an autostart folder";
    } catch (const LaunchAtLoginError& error) {
        EXPECT_EQ(error.code(), LaunchAtLoginError::Code::autostartFolderUnknown);
    }
}

TEST_F(LaunchAtLoginServiceFileTest, AFolderThatCannotBeWrittenMakesEnableSaySo) {
    struct Case {
        const char* name;
        fs::path folder;
        LaunchAtLoginError::Code code;
        std::string text;
    };
    // A file where the folder should be, and /proc/self, a folder in which no one, root included,
    // can create a file (the entry's own write fails there).
    const std::vector<Case> cases{
        {"a file in the folder's place", config.path() / "file", LaunchAtLoginError::Code::folderNotCreated,
         "The autostart folder " + (config.path() / "file").string() + " could not be created: "},
        {"a folder no file can be made in", "/proc/self", LaunchAtLoginError::Code::entryNotWritten,
         "The autostart entry could not be written in /proc/self: No such file or directory."},
    };
    writeText(config.path() / "file", "not a folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LaunchAtLoginService refused(c.folder, "/usr/bin/velmora");
        try {
            refused.enable();
            ADD_FAILURE() << "enable() succeeded";
        } catch (const LaunchAtLoginError& error) {
            EXPECT_EQ(error.code(), c.code);
            EXPECT_TRUE(std::string(error.what()).starts_with(c.text)) << error.what();
        }
        EXPECT_EQ(refused.status(), Status::notRegistered);
    }
    EXPECT_EQ(readText(config.path() / "file"), "not a folder");
}

} // namespace
} // namespace velmora
