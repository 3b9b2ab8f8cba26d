/*
 * Checks that the file in which Qt remembers a user's recent dialog folders is readable and
 * writable by that user alone. One test calls the function that sets the mode directly, on a file
 * prepared in several states; the other keeps a watcher alive while a real dialog opens and
 * closes. Both work on a settings file inside a temporary folder.
 */
#include "platform/qt/PrivateFileDialogSettings.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QSettings>

#include <fstream>
#include <memory>
#include <sstream>
#include <sys/stat.h>

namespace velmora {
namespace {

// Masks off the file type, so a regular file's 0100644 gives 0644. A file that cannot be read by
// stat gives 0, which no expectation of 0600 can mistake for success.
unsigned modeOf(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 07777;
}

std::string textOf(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class PrivateFileDialogSettingsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "velmora_tests";
        static char* argv[] = {name, nullptr};
        if (QApplication::instance() == nullptr) app = std::make_unique<QApplication>(argc, argv);
    }
    static void TearDownTestSuite() { app.reset(); }
    static inline std::unique_ptr<QApplication> app;

    void SetUp() override {
        // Qt's settings of this user are read from the test's own folder.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           QString::fromStdString(config.path().string()));
    }

    testing::TemporaryFolder config;
};

TEST_F(PrivateFileDialogSettingsTest, TheSettingsFileIsMadeTheUsersAloneWhateverItWas) {
    const auto file = PrivateFileDialogSettings::settingsFile();
    EXPECT_EQ(file, config.path() / "QtProject.conf");
    struct Case {
        const char* name;
        std::optional<unsigned> mode; // none: no file yet
    };
    for (const Case c : {Case{"missing", std::nullopt}, Case{"readable by everyone", 0644u},
                         Case{"writable by the group", 0660u}, Case{"already private", 0600u}}) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(file);
        if (c.mode) {
            // The temporary stream is closed at the end of this statement, so the text is on file
            // before chmod. The mode is set explicitly because the one given at creation depends
            // on the umask.
            std::ofstream(file) << "[FileDialog]\nlastVisited=file:///home/ann/Exports\n";
            ASSERT_EQ(::chmod(file.c_str(), *c.mode), 0);
        }
        EXPECT_TRUE(PrivateFileDialogSettings::makePrivate(file));
        EXPECT_EQ(modeOf(file), 0600u);
        // Both sides are true only for the missing file, which is created empty; the other three
        // rows must keep their text.
        EXPECT_EQ(textOf(file).empty(), !c.mode) << "what was there is kept";
    }
    EXPECT_FALSE(PrivateFileDialogSettings::makePrivate(config.path() / "no such folder" / "QtProject.conf"));
}

TEST_F(PrivateFileDialogSettingsTest, AFileDialogLeavesItsRecentFoldersInAPrivateFile) {
    const auto file = PrivateFileDialogSettings::settingsFile();
    std::filesystem::remove(file);
    std::filesystem::create_directories(config.path() / "Exports");
    // Made before the dialog so it is in place when the dialog is shown. The checks below do not
    // end the test on failure, so the delete is reached.
    auto* watcher = new PrivateFileDialogSettings(app.get());
    {
        QFileDialog dialog(nullptr, QStringLiteral("Export History"));
        dialog.setOption(QFileDialog::DontUseNativeDialog, true);
        dialog.setDirectory(QString::fromStdString((config.path() / "Exports").string()));
        dialog.show();
        QApplication::processEvents();
        EXPECT_EQ(modeOf(file), 0600u) << "private before the dialog writes to it";
        dialog.reject();
    }
    // The dialog wrote its folders as it went.
    EXPECT_NE(textOf(file).find("Exports"), std::string::npos) << textOf(file);
    EXPECT_EQ(modeOf(file), 0600u);
    delete watcher;
}

} // namespace
} // namespace velmora
