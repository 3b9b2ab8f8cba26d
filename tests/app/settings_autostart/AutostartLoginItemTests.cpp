/*
 * Drives AutostartLoginItem against real files and reads the resulting velmora.desktop back as
 * text. The fixture points XDG_CONFIG_HOME at a private folder for each test, so the entries
 * written here stay out of the account's own autostart folder. Most tests put the folder into a
 * certain state, call enable() or disable(), then compare status() with what is on disk. The last
 * two tests need no folder: they check the static helpers that quote the Exec path and read an
 * entry's state.
 */
#include "app/settings/AutostartLoginItem.hpp"
#include "platform/foundation/Files.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty string, so a later find() fails its expectation
// instead of throwing.
std::string readAutostartEntry(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A private XDG_CONFIG_HOME for one test, restored afterwards.
class AutostartFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep runs that happen side by side apart. A leftover
        // folder under the same name is cleared before use.
        root_ = fs::temp_directory_path() / ("velmora-autostart-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
        // Copied before setenv() below, which may invalidate the pointer getenv() returned.
        if (const char* old = std::getenv("XDG_CONFIG_HOME")) savedConfigHome_ = old;
        // Only root_ exists so far. The config and autostart folders are not made here, so a test
        // that enables without making them also shows that enable() creates them.
        setenv("XDG_CONFIG_HOME", (root_ / "config").c_str(), 1);
    }
    void TearDown() override {
        if (savedConfigHome_) {
            setenv("XDG_CONFIG_HOME", savedConfigHome_->c_str(), 1);
        } else {
            unsetenv("XDG_CONFIG_HOME");
        }
        fs::remove_all(root_);
    }

    fs::path root_;
    // Empty means the variable was not set, which differs from set to an empty string; TearDown
    // unsets it in that case.
    std::optional<std::string> savedConfigHome_;
};

TEST_F(AutostartFolderTest, TheFolderComesFromTheEnvironment) {
    EXPECT_EQ(AutostartLoginItem::autostartFolderFromEnvironment(), root_ / "config" / "autostart");
    setenv("XDG_CONFIG_HOME", "relative/config", 1);
    const char* home = std::getenv("HOME");
    // A null pointer must not reach fs::path below. TearDown still runs after this stops the test,
    // so the variable is restored.
    ASSERT_TRUE(home);
    EXPECT_EQ(AutostartLoginItem::autostartFolderFromEnvironment(), fs::path(home) / ".config" / "autostart")
        << "a relative XDG_CONFIG_HOME is ignored";
    // Set but empty counts the same as not set: the folder falls back to .config under HOME.
    setenv("XDG_CONFIG_HOME", "", 1);
    EXPECT_EQ(AutostartLoginItem::autostartFolderFromEnvironment(), fs::path(home) / ".config" / "autostart");
}

TEST_F(AutostartFolderTest, EnablingWritesTheEntryAndDisablingRemovesIt) {
    const auto folder = *AutostartLoginItem::autostartFolderFromEnvironment();
    // The space in the path shows that the quoting reaches the written file.
    AutostartLoginItem service(folder, "/opt/Velmora Apps/bin/velmora");
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);

    service.enable();
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    const auto entry = readAutostartEntry(folder / "velmora.desktop");
    EXPECT_NE(entry.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(entry.find("Type=Application\n"), std::string::npos);
    // The leading line break ties the match to the start of a line, so a key that merely ends in
    // Exec= would not pass.
    EXPECT_NE(entry.find("\nExec=\"/opt/Velmora Apps/bin/velmora\"\n"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("Hidden="), std::string::npos);
    // Nothing but the entry is left in the folder (the temporary file was renamed over it).
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);

    service.enable(); // already enabled: nothing happens
    EXPECT_EQ(readAutostartEntry(folder / "velmora.desktop"), entry);

    service.disable();
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    EXPECT_FALSE(fs::exists(folder / "velmora.desktop"));
    service.disable(); // nothing there: nothing happens
}

TEST_F(AutostartFolderTest, TheCurrentUsersEntryStartsTheRunningProgram) {
    auto service = AutostartLoginItem::forCurrentUser();
    EXPECT_EQ(service.entryPath(), root_ / "config" / "autostart" / "velmora.desktop");
    service.enable();
    // The link names the running test binary, so the expected path is only known at run time. It
    // goes through the same quoting as the entry, in case the build folder has special characters.
    const auto program = fs::read_symlink("/proc/self/exe");
    EXPECT_NE(readAutostartEntry(service.entryPath()).find("\nExec=" + AutostartLoginItem::quotedExecArgument(program) + "\n"),
              std::string::npos);
    service.disable();
    EXPECT_FALSE(fs::exists(service.entryPath()));
}

TEST_F(AutostartFolderTest, AnEntrySwitchedOffByTheDesktopIsNotEnabledAndEnablingRewritesIt) {
    const auto folder = root_ / "config" / "autostart";
    fs::create_directories(folder);
    {
        // The inner scope closes the stream, so the text is on disk before the service reads it.
        // The spaces in "Hidden = true" have to be tolerated.
        std::ofstream out(folder / "velmora.desktop");
        // Our entry as a desktop's startup-applications tool leaves it when switched off.
        out << "[Desktop Entry]\nType=Application\nExec=velmora\nX-Velmora-LaunchAtLogin=true\nHidden = true\n";
    }
    AutostartLoginItem service(folder, "/usr/bin/velmora");
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    service.disable();
    EXPECT_TRUE(fs::exists(folder / "velmora.desktop")) << "disabling leaves the desktop's own switch alone";

    // The X-Velmora-LaunchAtLogin line marks the entry as Velmora's own, so it may be overwritten.
    // The whole text is compared afterwards, so no Hidden line can survive.
    service.enable();
    EXPECT_EQ(service.status(), LoginItemStatus::enabled);
    EXPECT_EQ(readAutostartEntry(folder / "velmora.desktop"), AutostartLoginItem::entryText("/usr/bin/velmora"));
}

TEST_F(AutostartFolderTest, AnEntryVelmoraDidNotWriteIsNeverReplacedOrRemoved) {
    const auto folder = root_ / "config" / "autostart";
    fs::create_directories(folder);
    // This starts the same program but lacks the marker line, so it counts as the user's own
    // entry.
    const std::string users = "[Desktop Entry]\nType=Application\nExec=velmora --minimized\n";
    { std::ofstream(folder / "velmora.desktop") << users; }
    AutostartLoginItem service(folder, "/usr/bin/velmora");
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);
    try {
        service.enable();
        FAIL() << "enable() replaced the user's entry";
    } catch (const LoginItemRefusal& error) {
        EXPECT_NE(std::string(error.what()).find("Velmora left it unchanged"), std::string::npos) << error.what();
    }
    service.disable();
    EXPECT_EQ(readAutostartEntry(folder / "velmora.desktop"), users);
}

TEST_F(AutostartFolderTest, AFolderThatCannotBeWrittenMakesEnableSaySo) {
    // A file where the autostart folder should be: no user, root included, can write into it.
    fs::create_directories(root_ / "config");
    { std::ofstream(root_ / "config" / "autostart") << "not a folder"; }
    AutostartLoginItem service(root_ / "config" / "autostart", "/usr/bin/velmora");
    try {
        service.enable();
        FAIL() << "enable() succeeded";
    } catch (const LoginItemRefusal& error) {
        EXPECT_NE(std::string(error.what()).find((root_ / "config" / "autostart").string()), std::string::npos)
            << error.what();
    }
    EXPECT_EQ(service.status(), LoginItemStatus::notRegistered);

    // With an empty folder the entry's path would be relative to the working directory, so
    // enable() has to refuse.
    AutostartLoginItem unplaced(fs::path(), "/usr/bin/velmora");
    EXPECT_THROW(unplaced.enable(), LoginItemRefusal);
}

TEST(LaunchAtLoginEntry, TheExecLineQuotesThePath) {
    struct Case {
        const char* path;
        const char* exec;
    };
    // A path is escaped twice, once for the quoted argument and once for the entry's string value.
    // One backslash becomes two, then four; a dollar sign gets one backslash, which then doubles.
    // A percent sign is doubled because a single one starts a field code.
    const Case cases[] = {
        {"/usr/bin/velmora", R"("/usr/bin/velmora")"},
        {"/opt/my apps/velmora", R"("/opt/my apps/velmora")"},
        {"/opt/100%/velmora", R"("/opt/100%%/velmora")"},
        {"/opt/$HOME/`x`/velmora", R"("/opt/\\$HOME/\\`x\\`/velmora")"},
        {"/opt/a\"b/velmora", R"("/opt/a\\"b/velmora")"},
        {"/opt/back\\slash/velmora", R"("/opt/back\\\\slash/velmora")"},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartLoginItem::quotedExecArgument(c.path), c.exec) << c.path;
    EXPECT_THROW(AutostartLoginItem::quotedExecArgument("/opt/evil\nHidden=true/velmora"), LoginItemRefusal)
        << "a line break would add lines to the entry";
}

TEST(LaunchAtLoginEntry, OwnershipAndSwitchAreReadFromTheMainGroupOnly) {
    using State = AutostartLoginItem::EntryState;
    struct Case {
        const char* entry;
        State state;
    };
    // The first flag is the marker, the second the off switch. Hidden=true or
    // X-GNOME-Autostart-enabled=false switches off, the opposite values do not, and keys under a
    // later group header or in a comment line do not count.
    const Case cases[] = {
        {"[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\n", {true, false}},
        {"[Desktop Entry]\nX-Velmora-LaunchAtLogin=true\nHidden=true\n", {true, true}},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled=false\n", {false, true}},
        {"[Desktop Entry]\nHidden=false\nX-GNOME-Autostart-enabled=true\n", {false, false}},
        {"[Desktop Entry]\nName=x\n[Desktop Action Quit]\nHidden=true\nX-Velmora-LaunchAtLogin=true\n", {false, false}},
        {"# Hidden=true\n[Desktop Entry]\n", {false, false}},
    };
    for (const auto& c : cases) EXPECT_EQ(AutostartLoginItem::inspect(c.entry), c.state) << c.entry;
    // Text that enable() writes must be recognised as Velmora's own, or disable() would leave it
    // in place.
    EXPECT_EQ(AutostartLoginItem::inspect(AutostartLoginItem::entryText("/usr/bin/velmora")), (State{true, false}));
}

} // namespace
} // namespace velmora
