/*
 * Checks which folder a file dialog opens in, first as a plain choice over made-up paths and then
 * with real Qt dialogs. The first part hands the choice its own folder test, so the paths need not
 * exist on disk. The second part points Qt's user settings, HOME and the working directory at
 * temporary folders, shows a dialog and compares the folder it displays with the one the settings
 * remember. HOME and the working directory belong to the whole process, so the fixture saves them
 * before each dialog test and puts them back after it.
 */
#include "platform/qt/FileDialogStartFolder.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QSettings>
#include <QUrl>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>

namespace velmora {
namespace {

TEST(FileDialogStartFolder, TheRememberedFolderThenTheSuggestedOneThenHomeNeverWhereTheProcessStarted) {
    const std::set<std::filesystem::path> folders = {"/home/ann", "/home/ann/Exports", "/home/ann/Pictures",
                                                     "/work/build", "/"};
    // lexically_normal keeps a trailing separator, so "/home/ann/Exports/" is not found in this
    // set. The row with that path passes only if choose drops the separator before it asks.
    const auto isFolder = [&](const std::filesystem::path& path) { return folders.contains(path.lexically_normal()); };
    struct Case {
        const char* name;
        std::optional<std::filesystem::path> remembered;
        std::filesystem::path fallback;
        std::filesystem::path home;
        std::filesystem::path expected;
    };
    // This path is also in the set above, so a remembered "/work/build" is turned down for being
    // the working directory and not for being missing.
    const std::filesystem::path working = "/work/build";
    const Case cases[] = {
        {"nothing remembered", std::nullopt, {}, "/home/ann", "/home/ann"},
        {"the folder last shown", "/home/ann/Exports", {}, "/home/ann", "/home/ann/Exports"},
        {"written with a trailing separator", "/home/ann/Exports/", {}, "/home/ann", "/home/ann/Exports"},
        {"a remembered folder that is gone", "/home/ann/Old", {}, "/home/ann", "/home/ann"},
        {"a remembered relative path", "Exports", {}, "/home/ann", "/home/ann"},
        {"remembered only as where the process started", "/work/build", {}, "/home/ann", "/home/ann"},
        {"started at home, home remembered", "/home/ann", {}, "/home/ann", "/home/ann"},
        {"the dialog's own suggestion", std::nullopt, "/home/ann/Pictures", "/home/ann", "/home/ann/Pictures"},
        {"a suggestion that is not there", std::nullopt, "/home/ann/Bilder", "/home/ann", "/home/ann"},
        {"the remembered folder before the suggestion", "/home/ann/Exports", "/home/ann/Pictures", "/home/ann",
         "/home/ann/Exports"},
        {"no home folder", std::nullopt, {}, "/home/gone", "/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FileDialogStartFolder::choose(c.remembered, c.fallback, c.home, working, isFolder), c.expected)
            << c.name;
    }
}

class FileDialogStartFolderOnScreenTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // QApplication refers to argc and argv for its whole life, so both have to outlive this
        // function.
        static int argc = 1;
        static char name[] = "velmora_tests";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process. If another suite already made it, app
        // stays null and the reset at the end destroys nothing.
        if (QApplication::instance() == nullptr) app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }
    static inline std::unique_ptr<QApplication> app;

    void SetUp() override {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(config.path().string()));
        std::filesystem::create_directories(home.path() / "Exports");
        std::filesystem::create_directories(started.path());
        const char* previous = std::getenv("HOME");
        // Stays without a value when HOME was unset, so TearDown can unset it again instead of
        // leaving it empty.
        if (previous) previousHome = previous;
        ::setenv("HOME", home.path().c_str(), 1);
        previousWorking = QDir::currentPath();
        QDir::setCurrent(QString::fromStdString(started.path().string()));
    }
    // The temporary folders are members and go after this runs, so the process has left them
    // before they are removed.
    void TearDown() override {
        QDir::setCurrent(previousWorking);
        if (previousHome) {
            ::setenv("HOME", previousHome->c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
    }

    // The folder a dialog set up as the application's dialogs are shows, and what it leaves remembered.
    std::filesystem::path shownFolder() {
        QFileDialog dialog(nullptr, QStringLiteral("Export History"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        FileDialogStartFolder::apply(dialog);
        dialog.selectFile(QStringLiteral("history.vxexport"));
        dialog.show();
        QApplication::processEvents();
        const std::filesystem::path shown(dialog.directory().absolutePath().toStdString());
        dialog.reject();
        return shown;
    }

    testing::TemporaryFolder config;
    testing::TemporaryFolder home;
    testing::TemporaryFolder started;
    std::optional<std::string> previousHome;
    QString previousWorking;
};

TEST_F(FileDialogStartFolderOnScreenTest, ADialogOpensAtHomeAndThenWhereTheUserWent) {
    // Resolves symbolic links on both sides, so a temporary folder reached through a link still
    // compares equal. It throws if the path does not exist.
    const auto canonical = [](const std::filesystem::path& path) { return std::filesystem::canonical(path); };
    // A first dialog with nothing remembered: the home folder, not the folder the process started in.
    EXPECT_EQ(canonical(shownFolder()), canonical(home.path()));

    // The user went to Exports in a dialog: the next one opens there.
    {
        // The inner scope destroys the settings object, which writes the value out before the next
        // dialog is made.
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        settings.setValue(QStringLiteral("FileDialog/lastVisited"),
                          QUrl::fromLocalFile(QString::fromStdString((home.path() / "Exports").string())));
    }
    EXPECT_EQ(canonical(shownFolder()), canonical(home.path() / "Exports"));

    // That folder is removed: home again.
    std::filesystem::remove_all(home.path() / "Exports");
    {
        // Stored again because the dialog shown in between may have left another folder
        // remembered.
        QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
        settings.setValue(QStringLiteral("FileDialog/lastVisited"),
                          QUrl::fromLocalFile(QString::fromStdString((home.path() / "Exports").string())));
    }
    EXPECT_EQ(canonical(shownFolder()), canonical(home.path()));
}

} // namespace
} // namespace velmora
