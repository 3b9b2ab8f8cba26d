// The export and import road, end to end against the real executable on a display of the test's
// own: three copies, an export from the History & Storage pane to a password-protected file (with
// the confirmation, the device owner's password and the save panel), a cleared history, the
// import of that file, and the three clips found again by the popup's search. The device-owner
// check runs through PAM with a "velmora" service of the test's own that lets the owner in.

#include "tests/app/shell_process/DesktopProcessFixture.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XTestKeys.hpp"

#include "core/account/keys/Argon2idKDF.hpp"
#include "core/export/ExportArchiveReader.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "core/history/HistoryStore.hpp"
#include "platform/foundation/Files.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::testing {
namespace {

// Every file and folder under `root` that others may read, write or enter, with its mode.
std::vector<std::string> openToOthers(const std::filesystem::path& root) {
    std::vector<std::string> found;
    std::error_code error;
    for (auto it = std::filesystem::recursive_directory_iterator(root, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0 || S_ISLNK(st.st_mode) || S_ISSOCK(st.st_mode)) continue;
        if ((st.st_mode & 077) != 0) {
            char mode[8];
            std::snprintf(mode, sizeof mode, "%o", st.st_mode & 07777);
            found.push_back(it->path().string() + " " + mode);
        }
    }
    return found;
}

class HistoryTransferRoadTest : public DesktopProcessTest {
protected:
    // Types `path` into the file panel titled `title` once its name field has the keyboard, and
    // accepts it; a panel still there after that (keys lost while it was busy) gets the path typed anew.
    bool choosePath(const std::string& title, const std::filesystem::path& path) {
        if (!activeWindowIs(title)) return false;
        // The n-th panel of this title in this run is the n-th to say so.
        const std::size_t shown = ++panelsShown[title];
        if (!app->waitForLine("File dialog takes a name: " + title, 10s, shown)) return false;
        for (int attempt = 0; attempt < 3; ++attempt) {
            pressChord(desktop->display(), {XK_Control_L, XK_a});
            typeText(desktop->display(), path.string());
            if (acceptDialog(title)) return true;
        }
        return false;
    }
    std::map<std::string, std::size_t> panelsShown;

    // Starts Velmora, opens History & Storage › Import History… by the settings search and
    // chooses `archive` in the file panel.
    void startAndChooseImport(const std::filesystem::path& archive) {
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        ASSERT_NO_FATAL_FAILURE(openImportPanel());
        ASSERT_TRUE(choosePath("Import History", archive)) << app->output();
    }

    // From History & Storage: Export History…, and the password twice on the sheet it opens.
    void typeExportPasswords(const std::string& password) {
        ASSERT_TRUE(focusOn("Export History…")) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(activeWindowIs("Export history")) << app->output();
        typeText(desktop->display(), password);
        pressChord(desktop->display(), {XK_Tab});
        typeText(desktop->display(), password);
    }

    // The confirmation after the sheet's Export… ("Export", which Return does not press), then
    // `ownerPassword` at the device owner's prompt.
    void confirmExportAsOwner(const std::string& ownerPassword) {
        ASSERT_TRUE(waitUntil([&] { return focusedControl() == "Export" || focusedControl() == "Cancel"; }))
            << app->output();
        if (focusedControl() != "Export") {
            ASSERT_TRUE(focusOn("Export")) << app->output();
        }
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(activeWindowIs("Velmora")) << app->output();
        typeText(desktop->display(), ownerPassword);
        pressChord(desktop->display(), {XK_Return});
    }

    // From History & Storage: an export with `password` (the owner let in by the test's PAM
    // service, whatever the owner's password typed), to `archive` typed into the save panel.
    void exportWithPassword(const std::filesystem::path& archive, const std::string& password) {
        ASSERT_NO_FATAL_FAILURE(typeExportPasswords(password));
        pressChord(desktop->display(), {XK_Return});
        ASSERT_NO_FATAL_FAILURE(confirmExportAsOwner("owner"));
        // The save panel, with the suggested name chosen: the whole path instead.
        ASSERT_TRUE(choosePath("Export History", archive)) << app->output();
    }

    // From History & Storage: Import History…, `archive` in the open panel, and its password.
    void importWithPassword(const std::filesystem::path& archive, const std::string& password) {
        ASSERT_TRUE(focusOn("Import History…")) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(activeWindowIs("Import history")) << app->output();
        pressChord(desktop->display(), {XK_Return});
        ASSERT_TRUE(choosePath("Import History", archive)) << app->output();
        ASSERT_TRUE(waitUntil([&] { return focusedControl() == "Password"; })) << app->output();
        typeText(desktop->display(), password);
        pressChord(desktop->display(), {XK_Return});
    }

    // The test's own PAM service, which lets the device owner in with any password; false when
    // this machine has no pam_permit module.
    bool ownerLetIn() {
        const bool hasPermit = std::filesystem::exists("/usr/lib/x86_64-linux-gnu/security/pam_permit.so") ||
                               std::filesystem::exists("/lib/x86_64-linux-gnu/security/pam_permit.so");
        if (!hasPermit) return false;
        std::filesystem::create_directories(data.path() / "pam");
        std::ofstream(data.path() / "pam" / "velmora")
            << "auth required pam_permit.so\naccount required pam_permit.so\n";
        extraEnvironment["VELMORA_PAM_CONFIG_DIR"] = (data.path() / "pam").string();
        return true;
    }

    void copy(const std::string& text, int nth) {
        std::ofstream(data.path() / "copy.txt") << text;
        copyWithXclip("text/plain", data.path() / "copy.txt", desktop->name());
        ASSERT_TRUE(app->waitForLine("Copy outcome:", 20s, nth)) << app->output();
    }

    // The three texts the roads of lost content copy, one with an em dash.
    static std::vector<std::string> harbourTexts() {
        return {"Quayside crane schedule, week 51", "Breakwater survey notes \u2014 north arm",
                "Pilot boat fuel log 0417"};
    }

    // A first launch copies `texts`, exports them through Settings with `password`, and quits.
    void copyExportAndQuit(const std::vector<std::string>& texts, const std::filesystem::path& archive,
                           const std::string& password) {
        ASSERT_NO_FATAL_FAILURE(startOnDesktop());
        for (std::size_t i = 0; i < texts.size(); ++i) ASSERT_NO_FATAL_FAILURE(copy(texts[i], static_cast<int>(i) + 1));
        ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("export history", "History & Storage"));
        ASSERT_NO_FATAL_FAILURE(exportWithPassword(archive, password));
        ASSERT_TRUE(app->waitForLine("History export finished: " + std::to_string(texts.size()) +
                                         " item(s) written, 0 unreadable",
                                     60s))
            << app->output();
        pressChord(desktop->display(), {XK_Escape});
        ASSERT_TRUE(quit(*app)) << app->output();
    }

    // Each text, found in the popup by its first word among the `held` clips and chosen with
    // Return, is put on the clipboard byte for byte.
    void eachPastesBack(const std::vector<std::string>& texts, std::size_t held) {
        const std::string oneFound = "Popup list shows 1 of " + std::to_string(held) + " clips";
        for (const std::string& text : texts) {
            const auto copied = app->count("Told the user: Copied");
            const auto lists = app->count("Popup list shows");
            const auto found = app->count(oneFound);
            pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
            ASSERT_TRUE(app->waitForLine("Popup list shows", 10s, lists + 1)) << app->output();
            ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << app->output();
            typeText(desktop->display(), text.substr(0, text.find(' ')));
            ASSERT_TRUE(app->waitForLine(oneFound, 15s, found + 1)) << app->output();
            pressChord(desktop->display(), {XK_Return});
            ASSERT_TRUE(app->waitForLine("Told the user: Copied", 15s, copied + 1)) << app->output();
            EXPECT_TRUE(waitUntil([&] { return clipboardTextWithXclip(desktop->name()) == text; }))
                << clipboardTextWithXclip(desktop->name()) << "\n" << app->output();
        }
    }
};

TEST_F(HistoryTransferRoadTest, ClipsExportedToAFileAndImportedAfterAClearAreFoundAgain) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    if (!ownerLetIn()) GTEST_SKIP() << "needs PAM's pam_permit module";
    const VanishedWindowErrorsIgnored vanishedWindows;

    // A staging file an earlier run left behind: the launch removes it.
    const auto staging = data.path() / "Velmora" / "Velmora-Scratch" / "export-staging";
    std::filesystem::create_directories(staging);
    for (auto folder = staging; folder != data.path(); folder = folder.parent_path()) ::chmod(folder.c_str(), 0700);
    const auto abandoned = staging / "velmora-export-5E0C1F52-6A1B-4D2E-9C3F-1B2A3C4D5E6F.partial";
    std::ofstream(abandoned) << "half an archive";
    ::chmod(abandoned.c_str(), 0600);

    // Where the archive goes: a path the test types, so lower-case letters, digits and dots only.
    const std::filesystem::path exportFolder = "/tmp/velmora-road-" + std::to_string(::getpid());
    std::filesystem::remove_all(exportFolder);
    std::filesystem::create_directories(exportFolder);
    const auto archive = exportFolder / "history.vxexport";

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(abandoned); })) << app->output();
    ASSERT_NO_FATAL_FAILURE(copy("Harbour invoice for Dana, due Friday", 1));
    ASSERT_NO_FATAL_FAILURE(copy("Lighthouse keeper rota for December", 2));
    ASSERT_NO_FATAL_FAILURE(copy("Tidal charts harbour entrance 2026", 3));

    // The settings window on the History & Storage pane, by a link and the settings search.
    ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("export history", "History & Storage"));

    ASSERT_NO_FATAL_FAILURE(exportWithPassword(archive, "lighthouse 42"));
    ASSERT_TRUE(app->waitForLine("History export finished: 3 item(s) written, 0 unreadable", 60s)) << app->output();
    EXPECT_TRUE(std::filesystem::exists(archive));
    EXPECT_EQ(std::filesystem::status(archive).permissions() & std::filesystem::perms::others_all,
              std::filesystem::perms::none);
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(activeWindowIs("History & Storage")) << app->output();

    // Clear the history: the application's confirmation, whose default is "Cancel".
    ASSERT_NO_FATAL_FAILURE(pressAndGoAhead("Clear History…", "Clear clipboard history?"));
    ASSERT_TRUE(app->waitForLine("Clearing clipboard history, keeping pinned clips", 10s)) << app->output();
    ASSERT_TRUE(activeWindowIs("History & Storage")) << app->output();

    ASSERT_NO_FATAL_FAILURE(importWithPassword(archive, "lighthouse 42"));
    ASSERT_TRUE(app->waitForLine("History import finished: 3 added, 0 already there, 0 not kept", 60s))
        << app->output();
    pressChord(desktop->display(), {XK_Escape});

    // The popup's search finds each clip again.
    ASSERT_TRUE(activeWindowIs("History & Storage")) << app->output();
    const unsigned long settingsWindow = desktop->activeWindow();
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] {
        const auto active = desktop->activeWindow();
        return active != 0 && active != settingsWindow;
    })) << app->output();
    typeText(desktop->display(), "lighthouse");
    EXPECT_TRUE(app->waitForLine("Popup list shows 1 of 3 clips", 15s)) << app->output();
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();

    // After two file dialogs and an export, nothing of the user's is open to others: not the
    // dialogs' recent folders (QtProject.conf), not the reports' folder.
    EXPECT_TRUE(std::filesystem::exists(config.path() / "QtProject.conf"));
    EXPECT_EQ(openToOthers(config.path()), std::vector<std::string>{});
    EXPECT_EQ(openToOthers(data.path() / "Velmora"), std::vector<std::string>{});
    std::filesystem::remove_all(exportFolder);
}

// Payload files lost from the data folder (removed by hand, by a cleaning tool): the relaunch
// tells the clips lost their content, and an import of an export made before brings it back into
// those same clips, told as added rather than as already here; the next launch tells of no loss,
// and each clip chosen in the popup puts its text back on the clipboard byte for byte.
TEST_F(HistoryTransferRoadTest, AnExportImportedAfterPayloadFilesWereLostBringsTheirContentBack) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    if (!ownerLetIn()) GTEST_SKIP() << "needs PAM's pam_permit module";
    const VanishedWindowErrorsIgnored vanishedWindows;
    const std::filesystem::path exportFolder = "/tmp/velmora-road-lost-" + std::to_string(::getpid());
    std::filesystem::remove_all(exportFolder);
    std::filesystem::create_directories(exportFolder);
    const auto archive = exportFolder / "history.vxexport";

    ASSERT_NO_FATAL_FAILURE(copyExportAndQuit(harbourTexts(), archive, "breakwater 7"));

    // Two of the three payload files go.
    std::vector<std::filesystem::path> payloads;
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Velmora" / "EncryptedData")) {
        if (entry.is_regular_file()) payloads.push_back(entry.path());
    }
    ASSERT_EQ(payloads.size(), 3U);
    std::sort(payloads.begin(), payloads.end());
    std::filesystem::remove(payloads[0]);
    std::filesystem::remove(payloads[1]);

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("2 clips in history.sqlite lost their content", 30s)) << app->output();
    ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("import history", "History & Storage"));
    ASSERT_NO_FATAL_FAILURE(importWithPassword(archive, "breakwater 7"));
    ASSERT_TRUE(app->waitForLine("History import finished: 2 added, 1 already there, 0 not kept", 60s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("Put back the content of 2 clips whose payload files were gone", 10s))
        << app->output();
    EXPECT_TRUE(std::filesystem::exists(payloads[0]));
    EXPECT_TRUE(std::filesystem::exists(payloads[1]));
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(quit(*app)) << app->output();

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 3 clips loaded", 30s)) << app->output();
    EXPECT_FALSE(app->output().find("lost their content") != std::string::npos) << app->output();
    ASSERT_NO_FATAL_FAILURE(eachPastesBack(harbourTexts(), 3));
    EXPECT_TRUE(quit(*app)) << app->output();
    std::filesystem::remove_all(exportFolder);
}

// Every payload file lost, and one of the clips that had lost its content deleted in the popup:
// an import of an export made before brings all three back whole. The deleted one comes back as a
// clip of its own, not as one still without its content, so the same text copied again is that
// clip (three clips, not four) and pastes byte for byte.
TEST_F(HistoryTransferRoadTest, AClipDeletedWhileItsContentWasLostComesBackWholeFromAnImport) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    if (!ownerLetIn()) GTEST_SKIP() << "needs PAM's pam_permit module";
    const VanishedWindowErrorsIgnored vanishedWindows;
    const std::filesystem::path exportFolder = "/tmp/velmora-road-deleted-lost-" + std::to_string(::getpid());
    std::filesystem::remove_all(exportFolder);
    std::filesystem::create_directories(exportFolder);
    const auto archive = exportFolder / "history.vxexport";
    const std::vector<std::string> texts = harbourTexts();

    ASSERT_NO_FATAL_FAILURE(copyExportAndQuit(texts, archive, "breakwater 7"));
    for (const auto& entry : std::filesystem::directory_iterator(data.path() / "Velmora" / "EncryptedData")) {
        if (entry.is_regular_file()) std::filesystem::remove(entry.path());
    }

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("3 clips in history.sqlite lost their content", 30s)) << app->output();
    // Ctrl+Delete on the chosen clip, one of the three without content.
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Popup list shows 3 of", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return desktop->activeWindow() != 0; })) << app->output();
    pressChord(desktop->display(), {XK_Control_L, XK_Delete});
    ASSERT_TRUE(app->waitForLine("History notice now: 2 clips in history.sqlite lost their content", 10s))
        << app->output();
    pressChord(desktop->display(), {XK_Escape});

    ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("import history", "History & Storage"));
    ASSERT_NO_FATAL_FAILURE(importWithPassword(archive, "breakwater 7"));
    ASSERT_TRUE(app->waitForLine("History import finished: 3 added, 0 already there, 0 not kept", 60s))
        << app->output();
    EXPECT_TRUE(app->waitForLine("No clip of the history is without its content any more", 10s)) << app->output();
    pressChord(desktop->display(), {XK_Escape});

    // Each text copied again is the clip already held; after a relaunch each pastes back byte for byte.
    int outcomes = 0;
    for (const std::string& text : texts) {
        ASSERT_NO_FATAL_FAILURE(copy(text, ++outcomes));
        EXPECT_NE(app->lastLineContaining("Copy outcome:").find("promoted: true"), std::string::npos)
            << text << "\n" << app->output();
    }
    ASSERT_TRUE(quit(*app)) << app->output();
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready: 3 clips loaded", 30s)) << app->output();
    EXPECT_EQ(app->output().find("lost their content"), std::string::npos) << app->output();
    ASSERT_NO_FATAL_FAILURE(eachPastesBack(texts, 3));
    EXPECT_TRUE(quit(*app)) << app->output();
    std::filesystem::remove_all(exportFolder);
}

// A login password the check refuses: the prompt closes, the export sheet says so and keeps the
// typed passwords, and the next press of Export… with a password that passes writes the file.
TEST_F(HistoryTransferRoadTest, AWrongLoginPasswordAtExportIsSaidOnTheSheetAndTheNextTryExports) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const std::filesystem::path modules = "/usr/lib/x86_64-linux-gnu/security";
    if (!std::filesystem::exists(modules / "pam_deny.so") || !std::filesystem::exists(modules / "pam_permit.so")) {
        GTEST_SKIP() << "needs PAM's pam_deny and pam_permit modules";
    }
    const VanishedWindowErrorsIgnored vanishedWindows;
    // The test's own "velmora" PAM service: first one that refuses every password.
    const auto service = data.path() / "pam" / "velmora";
    std::filesystem::create_directories(service.parent_path());
    std::ofstream(service) << "auth required pam_deny.so\naccount required pam_deny.so\n";
    extraEnvironment["VELMORA_PAM_CONFIG_DIR"] = service.parent_path().string();
    const std::filesystem::path exportFolder = "/tmp/velmora-road-retry-" + std::to_string(::getpid());
    std::filesystem::remove_all(exportFolder);
    std::filesystem::create_directories(exportFolder);
    const auto archive = exportFolder / "history.vxexport";

    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_NO_FATAL_FAILURE(copy("Harbour invoice for Dana, due Friday", 1));
    ASSERT_NO_FATAL_FAILURE(openSettingsBySearch("export history", "History & Storage"));
    ASSERT_NO_FATAL_FAILURE(typeExportPasswords("lighthouse 42"));

    const auto confirmAndAnswerThePrompt = [&](const std::string& password) {
        ASSERT_TRUE(focusOn("Export…")) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_NO_FATAL_FAILURE(confirmExportAsOwner(password));
    };
    ASSERT_NO_FATAL_FAILURE(confirmAndAnswerThePrompt("not my password"));
    ASSERT_TRUE(app->waitForLine("The export sheet says: Your login password wasn't accepted, so nothing was "
                                 "exported. Press Export… to try again.",
                                 20s))
        << app->output();
    ASSERT_TRUE(activeWindowIs("Export history")) << app->output();
    keepScreen("road-export-password-refused");
    EXPECT_FALSE(std::filesystem::exists(archive));

    // The right password this time (the service now lets the owner in); the typed export
    // passwords were kept, so Export… goes straight on.
    std::ofstream(service) << "auth required pam_permit.so\naccount required pam_permit.so\n";
    ASSERT_NO_FATAL_FAILURE(confirmAndAnswerThePrompt("owner"));
    ASSERT_TRUE(choosePath("Export History", archive)) << app->output();
    ASSERT_TRUE(app->waitForLine("History export finished: 1 item(s) written, 0 unreadable", 60s)) << app->output();
    EXPECT_TRUE(std::filesystem::exists(archive));
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
    std::filesystem::remove_all(exportFolder);
}

TEST_F(HistoryTransferRoadTest, AnotherProgramsArchiveAtTheStrongestAllowedSettingsImportsAfterSayingItMayTakeAWhile) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;

    // Written by another program: 1 GiB, 10 passes, 16 lanes, two clips.
    const std::filesystem::path importFolder = "/tmp/velmora-road-strong-" + std::to_string(::getpid());
    std::filesystem::remove_all(importFolder);
    std::filesystem::create_directories(importFolder);
    const auto archive = importFolder / "strong.vxexport";
    std::filesystem::copy_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/export-strong-settings.vxexport",
                               archive);

    ASSERT_NO_FATAL_FAILURE(startAndChooseImport(archive));
    // Accepted, not refused for its settings, and the sheet says it may take a while.
    ASSERT_TRUE(app->waitForLine("stretches its password slowly; opening it may take a while", 15s)) << app->output();
    ASSERT_TRUE(waitUntil([&] { return focusedControl() == "Password"; })) << app->output();
    typeText(desktop->display(), "correct horse battery");
    pressChord(desktop->display(), {XK_Return});
    ASSERT_TRUE(app->waitForLine("History import finished: 2 added, 0 already there, 0 not kept", 300s))
        << app->output();
    pressChord(desktop->display(), {XK_Escape});
    EXPECT_TRUE(quit(*app)) << app->output();
    std::filesystem::remove_all(importFolder);
}

// Another program's archive whose clip is dated before year 1 by its zone offset: the import
// dates that clip at the import, and both kinds of export then write the whole history.
TEST_F(HistoryTransferRoadTest, AnArchiveDatedBeforeYearOneImportsAndBothExportsWriteEveryClip) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const std::filesystem::path pamModule = "/usr/lib/x86_64-linux-gnu/security/pam_permit.so";
    if (!std::filesystem::exists(pamModule) && !std::filesystem::exists("/lib/x86_64-linux-gnu/security/pam_permit.so")) {
        GTEST_SKIP() << "needs PAM's pam_permit module";
    }
    const VanishedWindowErrorsIgnored vanishedWindows;
    std::filesystem::create_directories(data.path() / "pam");
    std::ofstream(data.path() / "pam" / "velmora") << "auth required pam_permit.so\naccount required pam_permit.so\n";
    extraEnvironment["VELMORA_PAM_CONFIG_DIR"] = (data.path() / "pam").string();

    const std::filesystem::path folder = "/tmp/velmora-road-dates-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "staging");
    ::chmod(folder.c_str(), 0700);
    ::chmod((folder / "staging").c_str(), 0700);
    const auto archive = folder / "dated.jsonl";
    {
        const Argon2idKDF kdf;
        ExportArchiveWriter writer(archive, std::nullopt, "another program", Date(0), kdf, folder / "staging");
        const char* texts[] = {"Quay ledger before year one", "Quay ledger two", "Quay ledger three"};
        for (int n = 0; n < 3; ++n) {
            ExportItem item(std::string("5E0C1F52-6A1B-4D2E-9C3F-1B2A3C4D5E7") + std::to_string(n), "captured",
                            Date(n == 0 ? 1.0 : 700'000'000.0 + n), false);
            item.text = texts[n];
            writer.append(item);
        }
        writer.finish();
    }
    std::string text;
    {
        std::ifstream in(archive, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string placeholder = "2001-01-01T00:00:01.000Z";
    ASSERT_NE(text.find(placeholder), std::string::npos);
    text.replace(text.find(placeholder), placeholder.size(), "0000-01-01T00:00:00+23:59");
    std::ofstream(archive, std::ios::binary | std::ios::trunc) << text;

    ASSERT_NO_FATAL_FAILURE(startAndChooseImport(archive));
    ASSERT_TRUE(app->waitForLine("History import finished: 3 added, 0 already there, 0 not kept", 60s))
        << app->output();
    const Date imported = Date::now();
    pressChord(desktop->display(), {XK_Escape});
    ASSERT_TRUE(activeWindowIs("History & Storage")) << app->output();

    // Export it with a password, then as a plain file; the device owner's password when asked.
    const auto exportOnce = [&](bool plain, const std::filesystem::path& to, std::size_t nth) {
        ASSERT_TRUE(focusOn("Export History…")) << app->output();
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(activeWindowIs("Export history")) << app->output();
        if (plain) {
            // The kind's radios take the keyboard as one stop; the arrow moves to the plain kind.
            ASSERT_TRUE(focusOn("Password-protected (recommended)")) << app->output();
            const auto before = app->count("Settings focus on Plain file, not encrypted");
            pressChord(desktop->display(), {XK_Down});
            ASSERT_TRUE(app->waitForLine("Settings focus on Plain file, not encrypted", 5s, before + 1)) << app->output();
            pressChord(desktop->display(), {XK_space});
            ASSERT_TRUE(focusOn("Export…")) << app->output();
            pressChord(desktop->display(), {XK_space});
        } else {
            typeText(desktop->display(), "quay ledger 7");
            pressChord(desktop->display(), {XK_Tab});
            typeText(desktop->display(), "quay ledger 7");
            pressChord(desktop->display(), {XK_Return});
        }
        ASSERT_TRUE(waitUntil([&] { return focusedControl() == "Export" || focusedControl() == "Cancel"; }))
            << app->output();
        if (focusedControl() != "Export") {
            ASSERT_TRUE(focusOn("Export")) << app->output();
        }
        pressChord(desktop->display(), {XK_space});
        ASSERT_TRUE(waitUntil([&] {
            const std::string title = desktop->activeWindowTitle();
            return title == "Velmora" || title == "Export History";
        })) << app->output();
        if (desktop->activeWindowTitle() == "Velmora") {
            typeText(desktop->display(), "owner");
            pressChord(desktop->display(), {XK_Return});
        }
        ASSERT_TRUE(choosePath("Export History", to)) << app->output();
        ASSERT_TRUE(app->waitForLine("History export finished: 3 item(s) written, 0 unreadable", 60s, nth))
            << app->output();
        EXPECT_EQ(app->count("date out of range"), 0u) << app->output();
        pressChord(desktop->display(), {XK_Escape});
        ASSERT_TRUE(activeWindowIs("History & Storage")) << app->output();
    };
    const auto sealed = folder / "sealed.vxexport";
    const auto plain = folder / "plain.jsonl";
    ASSERT_NO_FATAL_FAILURE(exportOnce(false, sealed, 1));
    ASSERT_NO_FATAL_FAILURE(exportOnce(true, plain, 2));
    EXPECT_TRUE(quit(*app)) << app->output();

    const Argon2idKDF kdf;
    for (const auto& [path, password] : {std::pair{sealed, std::optional<std::string_view>("quay ledger 7")},
                                         std::pair{plain, std::optional<std::string_view>()}}) {
        SCOPED_TRACE(path.string());
        std::map<std::string, Date> dates;
        ExportArchiveReader reader(path);
        reader.readItems(password, kdf, [&](ExportItem&& item) { dates[item.text.value_or("")] = item.createdAt; });
        ASSERT_EQ(dates.size(), 3u);
        // The clip dated before year one bears the import's time, to the minute.
        ASSERT_TRUE(dates.contains("Quay ledger before year one"));
        EXPECT_LT(std::abs(dates.at("Quay ledger before year one").timeIntervalSince(imported)), 60.0);
        EXPECT_EQ(dates.at("Quay ledger two"), Date(700'000'001.0));
    }
    std::filesystem::remove_all(folder);
}

// A large import through the sheet, a quit half-way and the next launch: the quit stops the import
// at its next batch instead of waiting out its allowance, every clip the popup could list before the
// quit is kept, no payload file is left without its row, and importing the file again adds the rest.
TEST_F(HistoryTransferRoadTest, AQuitHalfWayThroughAnImportKeepsEveryClipItListed) {
    if (!hasKeyring()) GTEST_SKIP() << "needs the test session's keyring";
    if (!PrivateDesktop::available()) GTEST_SKIP() << "needs Xvfb and openbox";
    const VanishedWindowErrorsIgnored vanishedWindows;

    // A plain archive of 6,000 texts of about 1 KiB, each with an id and a text of its own.
    constexpr int items = 6000;
    const std::filesystem::path archiveFolder = "/tmp/velmora-road-import-" + std::to_string(::getpid());
    std::filesystem::remove_all(archiveFolder);
    Files::ensurePrivateDirectory(archiveFolder / "staging");
    const auto archive = archiveFolder / "large.vxexport";
    const auto idOf = [](int n) {
        const std::string digits = std::to_string(n);
        return "00000000-0000-4000-9000-" + std::string(12 - digits.size(), '0') + digits;
    };
    const auto textOf = [](int n) {
        std::string text = "road import " + std::to_string(n) + " quay";
        while (text.size() < 1000) text += " tide";
        return text;
    };
    {
        Argon2idKDF kdf;
        ExportArchiveWriter writer(archive, std::nullopt, "road test", Date(780'000'000.0), kdf,
                                   archiveFolder / "staging");
        for (int n = 1; n <= items; ++n) {
            ExportItem item(idOf(n), "captured", Date(700'000'000.0 + n), false);
            item.text = textOf(n);
            writer.append(item);
        }
        writer.finish();
    }

    ASSERT_NO_FATAL_FAILURE(startAndChooseImport(archive));

    // Half-way (a few batches listed), the user quits.
    ASSERT_TRUE(app->waitForLine("Import batch landed in history.sqlite and listed:", 120s, 3)) << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
    const std::string output = app->output();
    EXPECT_EQ(output.find("History import finished"), std::string::npos) << "the import was not cut short";
    EXPECT_EQ(output.find("Quit went ahead before every change reached history.sqlite"), std::string::npos)
        << "the quit waited out its allowance instead of stopping the import:\n" << [&output] {
               std::istringstream lines(output);
               std::string line, kept;
               while (std::getline(lines, line)) {
                   if (line.find("[debug]") == std::string::npos) kept += line + "\n";
               }
               return kept.substr(kept.size() > 12000 ? kept.size() - 12000 : 0);
           }();
    int listed = 0;
    const std::regex batchLine("Import batch landed in history.sqlite and listed: ([0-9]+) clips");
    for (auto it = std::sregex_iterator(output.begin(), output.end(), batchLine); it != std::sregex_iterator(); ++it) {
        listed += std::stoi((*it)[1].str());
    }
    ASSERT_GE(listed, 1500);
    ASSERT_LT(listed, items);

    // The next launch: the clips listed are all there (the archive's first ones, in order), and
    // every payload file has its row.
    ASSERT_NO_FATAL_FAILURE(startOnDesktop());
    ASSERT_TRUE(app->waitForLine("History ready:", 60s)) << app->output();
    const auto home = data.path() / "Velmora";
    // Batches still in flight at the quit are named by the import's journal, which the launch
    // reads once the history is loaded: files without a row go, and the journal with them.
    EXPECT_TRUE(waitUntil([&] { return !std::filesystem::exists(home / "import-batch.journal"); }, 60s))
        << app->output();
    const std::vector<std::string> rows = HistoryStore::readClipIDs(home / "history.sqlite");
    const std::set<std::string> stored(rows.begin(), rows.end());
    for (int n = 1; n <= listed; ++n) ASSERT_TRUE(stored.contains(idOf(n))) << idOf(n) << " was listed and is gone";
    for (const auto& entry : std::filesystem::directory_iterator(home / "EncryptedData")) {
        const std::string name = entry.path().filename().string();
        if (name.size() < 4 || name.substr(name.size() - 4) != ".enc") continue;
        EXPECT_TRUE(stored.contains(name.substr(0, name.size() - 4))) << name << " has no row";
    }

    // The last clip listed reads back in the popup's search, loaded or not: a batch whose rows
    // landed as the quit came may be newer, so the clip may be found in the store.
    const unsigned long before = desktop->activeWindow();
    pressChord(desktop->display(), {XK_Control_L, XK_Alt_L, XK_v});
    ASSERT_TRUE(app->waitForLine("Hotkey pressed - showing clipboard history popup", 10s)) << app->output();
    ASSERT_TRUE(waitUntil([&] {
        const auto active = desktop->activeWindow();
        return active != 0 && active != before;
    })) << app->output();
    // Counted first: the list logs each rebuild, and one of one row may have been logged before.
    const std::size_t oneRowLists = app->count("Popup list shows 1 of ");
    typeText(desktop->display(), "road import " + std::to_string(listed) + " quay");
    EXPECT_TRUE(app->waitForLine("Popup list shows 1 of ", 30s, oneRowLists + 1))
        << app->output();
    pressChord(desktop->display(), {XK_Escape});

    // The same file imported again adds only the clips the quit left out.
    const auto kept = static_cast<int>(std::count_if(stored.begin(), stored.end(), [](const std::string& id) {
        return id.rfind("00000000-0000-4000-9000-", 0) == 0;
    }));
    panelsShown.clear();
    ASSERT_NO_FATAL_FAILURE(openImportPanel());
    ASSERT_TRUE(choosePath("Import History", archive)) << app->output();
    EXPECT_TRUE(app->waitForLine("History import finished: " + std::to_string(items - kept) + " added, " +
                                     std::to_string(kept) + " already there, 0 not kept",
                                 300s))
        << app->output();
    EXPECT_TRUE(quit(*app)) << app->output();
    std::filesystem::remove_all(archiveFolder);
}

} // namespace
} // namespace velmora::testing
