#pragma once

// What the key screens' widget tests share: the one application, the check of a saved PDF by the
// PDF tools, and pictures of a shown window.

#include "app/design/views/DesignPalette.hpp"
#include "tests/app/account_kit_pdf/KitPDFSupport.hpp"
#include "tests/app/shell/views/TestApplication.hpp"
#include "tests/support/QtScreenSettles.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGuiApplication>
#include <QLabel>
#include <QTest>
#include <QTextLayout>
#include <QWidget>

#include <sys/stat.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace velmora::testing {

// The lines a word-wrapping label draws its text in at `width` pixels, as Qt breaks them, each
// without the invisible break controls and the spaces at its ends.
inline std::vector<QString> wrappedLines(const QLabel& label, int width) {
    const QString text = label.text();
    QTextLayout layout(text, label.font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) line.setLineWidth(width);
    layout.endLayout();
    std::vector<QString> lines;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        QString shown = text.mid(line.textStart(), line.textLength());
        shown.remove(QChar(0x2060));
        shown.remove(QChar(0x200B));
        lines.push_back(shown.trimmed());
    }
    return lines;
}

// A key in the Secret Key's form whose groups open with digits (no break is allowed between a "-" and
// a digit), so a wrap has to be told where it may break.
inline constexpr const char* digitLedSecretKey = "V1-9QZ3XK-27MRT4-8KX2P-3VQ9T-4WXYZ-5NPRS";

// A Secret Key label at every width from a few characters to the whole key: each line but the
// last ends at a "-" between groups, and the lines together are the key.
inline void expectSecretKeyBreaksOnlyBetweenGroups(const QLabel& label, const std::string& secretKey) {
    const QFontMetricsF metrics(label.font());
    const qreal advance = metrics.horizontalAdvance(QLatin1Char('M'));
    for (int characters = 8; characters <= static_cast<int>(secretKey.size()) + 2; ++characters) {
        const int width = static_cast<int>(std::ceil(advance * characters));
        const std::vector<QString> lines = wrappedLines(label, width);
        QString whole;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            whole += lines[i];
            EXPECT_LE(metrics.horizontalAdvance(lines[i]), width)
                << "at " << characters << " characters a line runs past the label: " << lines[i].toStdString();
            if (i + 1 < lines.size()) {
                EXPECT_TRUE(lines[i].endsWith(QLatin1Char('-')))
                    << "at " << characters << " characters a line ends inside a group: " << lines[i].toStdString();
            }
        }
        EXPECT_EQ(whole.toStdString(), secretKey) << "at " << characters << " characters";
    }
}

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
    EXPECT_TRUE(pumpQtEventsUntilTheScreenSettles(window.geometry())) << name;
    const QString file = folder + "/" + QString::fromStdString(name) + ".png";
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        ASSERT_EQ(run("import -window root " + shellQuoted(file.toStdString())), 0);
    } else {
        ASSERT_TRUE(window.grab().save(file));
    }
    window.hide();
}

} // namespace velmora::testing
