#pragma once

// What the key screens' widget tests share: the one application, the check of a saved PDF by the
// PDF tools, and pictures of a shown window.

#include "app/design/views/DesignPalette.hpp"
#include "tests/app/account_kit_pdf/KitPDFSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace velmora::testing {

// The mode bits of a file; -1 when it is not there.
inline int fileMode(const std::filesystem::path& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return -1;
    return static_cast<int>(status.st_mode & 0777);
}

// True when qpdf finds the file sound (or is not installed: then the caller's other checks stand).
inline bool qpdfAccepts(const std::filesystem::path& path) {
    if (!toolInstalled("qpdf")) return true;
    return run("qpdf --check " + shellQuoted(path) + " >/dev/null 2>&1") == 0;
}

// The folder pictures go to, or nothing (the picture tests are then skipped).
inline const char* pictureFolder() { return std::getenv("VELMORA_SCREENSHOT_DIR"); }

// Shows `window`, waits until it is on screen, and keeps a picture of it as `name`.png: the real
// screen on a desktop session, else what the widget draws.
inline void keepPicture(QWidget& window, const std::string& name) {
    const QString folder = QString::fromUtf8(pictureFolder());
    QDir().mkpath(folder);
    window.show();
    window.raise();
    window.activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(300);
    const QString file = folder + "/" + QString::fromStdString(name) + ".png";
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ASSERT_EQ(run("import -window root " + shellQuoted(file.toStdString())), 0);
    } else {
        ASSERT_TRUE(window.grab().save(file));
    }
    window.hide();
}

} // namespace velmora::testing
