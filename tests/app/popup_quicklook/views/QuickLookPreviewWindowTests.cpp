/*
 * Runs the real preview window over files written to a temporary folder: pictures, a PDF, texts,
 * and things that must be refused. A reload names the file at once and leaves the window loading;
 * settle then spins until the result is shown, and only after that do the page, text, picture size
 * or message mean anything. Stepping to another file starts a load as well, so it is followed by
 * settle too. The last test can also save pictures of the window, and one test checks the
 * addresses given to the file manager.
 */
#include "app/popup/QuickLookFileInspection.hpp"
#include "app/popup/views/FileManagerRevealer.hpp"
#include "app/popup/views/QuickLookPreviewWindow.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace velmora::testing {
namespace {

namespace fs = std::filesystem;

class QuickLookPreviewWindowTest : public ::testing::Test {
protected:
    // Qt needs its application object before a widget can be made, so this comes ahead of the
    // first test.
    static void SetUpTestSuite() { ensureTestApplication(); }
    // Set again for each test, because the screenshot test ends with the dark scheme in place.
    void SetUp() override { useScheme(ColorScheme::light); }

    fs::path picture(const std::string& name, int width, int height) {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(QColor(30, 120, 200));
        QPainter painter(&image);
        // A 300 by 200 picture gets a yellow box of 150 by 100 at (75, 50).
        painter.fillRect(QRect(width / 4, height / 4, width / 2, height / 2), QColor(250, 190, 40));
        // Painting has to end before the image is saved.
        painter.end();
        const fs::path path = folder / name;
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }

    fs::path pdf(const std::string& name) {
        const fs::path path = folder / name;
        QPdfWriter writer(QString::fromStdString(path.string()));
        writer.setPageSize(QPageSize(QPageSize::A4));
        // At 72 dots per inch one unit is one point, so the numbers below are points on an A4 page
        // of about 595 by 842. The last line of text sits at y 140 + 11 * 24 = 404.
        writer.setResolution(72);
        QPainter painter(&writer);
        painter.fillRect(QRect(0, 0, 595, 90), QColor(40, 90, 160));
        QFont heading = painter.font();
        heading.setPointSize(26);
        painter.setFont(heading);
        painter.setPen(Qt::white);
        painter.drawText(QRect(36, 0, 520, 90), Qt::AlignVCenter, "Quarterly report");
        painter.setPen(Qt::black);
        QFont body = painter.font();
        body.setPointSize(12);
        painter.setFont(body);
        for (int line = 0; line < 12; ++line) {
            painter.drawText(QPoint(36, 140 + line * 24), "Line " + QString::number(line + 1) + " of the summary.");
        }
        // The painter was declared after the writer, so it is destroyed first and finishes the
        // document before the writer closes the file.
        return path;
    }

    fs::path text(const std::string& name, const std::string& contents) {
        const fs::path path = folder / name;
        // Binary mode and the string's own length keep the bytes as given, zero bytes included.
        // The file is closed at the end of this statement.
        std::ofstream(path, std::ios::binary) << contents;
        return path;
    }

    // Until the window has shown what its loader found for the current file.
    static void settle(QuickLookPreviewWindow& window) {
        // A timeout is reported as a failure but leaves only this helper; the calling test carries
        // on with its own checks.
        ASSERT_TRUE(waitUntil([&] { return !window.isLoading(); }, 10000)) << "the previewer never answered";
    }

    static void press(QWidget& widget, int key) {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // Delivered directly and handled before the call returns, so the window needs neither
        // focus nor to be on screen.
        QApplication::sendEvent(&widget, &event);
    }

    static void save(QWidget& widget, const std::string& name) {
        // Without this variable nothing is written, and the calling test still makes its other
        // checks.
        if (const char* dir = std::getenv("VELMORA_SCREENSHOT_DIR")) {
            fs::create_directories(dir);
            EXPECT_TRUE(widget.grab().save(QString::fromUtf8(dir) + "/" + QString::fromStdString(name) + ".png"));
        }
    }

    TemporaryFolder folder;
};

TEST_F(QuickLookPreviewWindowTest, WhatIsNotARegularFileWithinTheCapIsRefusedWithItsReason) {
    // Opening a FIFO to read normally waits for a writer, and none ever comes here. A loader that
    // opened the file before checking its kind would hang.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    fs::create_directories(folder / "a folder");
    const fs::path huge = folder / "huge.bin";
    std::ofstream(huge).close();
    fs::resize_file(huge, QuickLookFileInspection::maxPreviewBytes + 1); // sparse: costs no disk
    // The link has to be judged by what it leads to, not as a link.
    fs::create_symlink(folder / "pipe", folder / "link to pipe");
    const fs::path socketPath = folder / "sock";
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", socketPath.c_str());
    // Binding is what creates the socket file. Where it does not work, the socket case is left out
    // of the list and the others still run.
    const bool haveSocket = fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;

    struct Case {
        const char* name;
        fs::path path;
        // Compared as a beginning only, since the message for a large file goes on after the
        // bracket.
        const char* message;
    };
    std::vector<Case> cases = {
        {"FIFO", folder / "pipe", "Only regular files can be previewed."},
        {"link to a FIFO", folder / "link to pipe", "Only regular files can be previewed."},
        {"device", "/dev/null", "Only regular files can be previewed."},
        {"folder", folder / "a folder", "Only regular files can be previewed."},
        {"too large", huge, "This file is too large to preview ("},
        {"missing", folder / "gone.txt", "This file is no longer there."},
    };
    if (haveSocket) cases.push_back({"socket", socketPath, "Only regular files can be previewed."});

    QuickLookPreviewWindow window;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Times the call to reload alone, which must return without waiting for the file; settle
        // then waits for the answer.
        const auto started = std::chrono::steady_clock::now();
        window.reload({c.path});
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)) << "nothing blocks";
        settle(window);
        EXPECT_EQ(window.shownPage(), "message");
        EXPECT_TRUE(window.messageText().startsWith(c.message)) << window.messageText().toStdString();
    }
    if (fd >= 0) ::close(fd);
}

TEST_F(QuickLookPreviewWindowTest, ShowsPicturesPdfPagesAndText) {
    QuickLookPreviewWindow window;
    window.reload({picture("photo.png", 300, 200)});
    settle(window);
    EXPECT_EQ(window.shownPage(), "picture");
    EXPECT_EQ(window.pictureSize(), QSize(300, 200)) << "a small picture is never enlarged";

    window.reload({picture("wide.png", 4000, 1000)});
    settle(window);
    // 4000 by 1000 keeps its 4 to 1 shape, so a height of 400 goes with a longer side of 1600.
    EXPECT_EQ(window.pictureSize(), QSize(QuickLookPreviewWindow::renderedSide, 400)) << "a large one is scaled down";

    window.reload({pdf("report.pdf")});
    settle(window);
    EXPECT_EQ(window.shownPage(), "picture");
    EXPECT_GT(window.pictureSize().height(), window.pictureSize().width()) << "the first page, portrait";

    window.reload({text("notes.txt", "first line\nsecond line — with a dash\n")});
    settle(window);
    EXPECT_EQ(window.shownPage(), "text");
    EXPECT_EQ(window.shownText(), QString::fromUtf8("first line\nsecond line — with a dash\n"));

    // A long text shows its beginning, cut on a whole character.
    std::string longText;
    while (longText.size() < QuickLookFileInspection::textPreviewBytes + 10) longText += "é";
    // An é takes two bytes in UTF-8, and the text is at least ten bytes over the limit. A cut
    // between those two bytes would leave a broken character at the end instead of a whole é.
    window.reload({text("long.txt", longText)});
    settle(window);
    EXPECT_EQ(window.shownPage(), "text");
    EXPECT_TRUE(window.shownText().endsWith(QString::fromUtf8("é")));
    EXPECT_LE(window.shownText().toUtf8().size(), static_cast<qsizetype>(QuickLookFileInspection::textPreviewBytes));

    // The length of 7 is given because the text holds zero bytes and would otherwise end at the
    // first. The literal is split after \x7f because E would be read as one more hex digit.
    window.reload({text("blob.bin", std::string("\x7f" "ELF\0\0\x01", 7))});
    settle(window);
    EXPECT_EQ(window.shownPage(), "message");
    EXPECT_EQ(window.messageText(), "There is no preview for this kind of file.");

    // Starts with the real PNG signature and goes on with plain words. It is taken for a picture
    // and fails only when decoded, hence a different message from the one for an unknown kind.
    window.reload({text("fake.png", "\x89PNG\r\n\x1a\n but not really")});
    settle(window);
    EXPECT_EQ(window.shownPage(), "message");
    EXPECT_EQ(window.messageText(), "This picture could not be opened.");
}

TEST_F(QuickLookPreviewWindowTest, WhatTheLoaderBringsForAFileTheUserMovedOnFromIsDropped) {
    QuickLookPreviewWindow window;
    // A large picture takes a while to decode, which leaves time for the second reload to overtake
    // it.
    window.reload({picture("large.png", 3000, 2000)});
    EXPECT_TRUE(window.isLoading());
    EXPECT_EQ(window.fileNameText(), "large.png") << "the name shows at once";
    window.reload({text("next.txt", "the file after")});
    settle(window);
    // Spin a little longer: an answer for the picture must never replace the text.
    waitUntil([] { return false; }, 200);
    EXPECT_EQ(window.shownPage(), "text");
    EXPECT_EQ(window.shownText(), "the file after");
    // The size would betray a late picture even if the text page were still the one on top.
    EXPECT_TRUE(window.pictureSize().isEmpty()) << "no picture was shown";
}

TEST_F(QuickLookPreviewWindowTest, ArrowsStepThroughSeveralFilesAndEscapeAsksToClose) {
    QuickLookPreviewWindow window;
    int escapes = 0;
    window.onEscape = [&escapes] { ++escapes; };
    // The last path is never created, so stepping onto it has to end on the message page.
    window.reload({picture("one.png", 40, 40), text("two.txt", "two"), folder / "three-missing"});
    settle(window);
    EXPECT_EQ(window.currentIndex(), 0);
    // At the first file Left stays where it is and does not wrap to the last.
    press(window, Qt::Key_Left);
    settle(window);
    EXPECT_EQ(window.currentIndex(), 0);
    press(window, Qt::Key_Right);
    settle(window);
    EXPECT_EQ(window.currentIndex(), 1);
    EXPECT_EQ(window.shownPage(), "text");
    press(window, Qt::Key_Right);
    settle(window);
    // The index goes 0, 1, 2 and then stays at 2, since Right stops at the last file.
    press(window, Qt::Key_Right);
    settle(window);
    EXPECT_EQ(window.currentIndex(), 2);
    EXPECT_EQ(window.shownPage(), "message");
    press(window, Qt::Key_Escape);
    // The window only calls onEscape; closing is up to whoever set it.
    EXPECT_EQ(escapes, 1);

    // The window stood at index 2, which a list of one file does not have.
    window.reload({text("only.txt", "only")});
    settle(window);
    EXPECT_EQ(window.currentIndex(), 0) << "new files start at the first";
}

TEST_F(QuickLookPreviewWindowTest, FileManagerGetsAbsoluteFileURIsOnly) {
    const QStringList uris = FileManagerRevealer::fileURIs({"/home/me/My Files/report #1.pdf", "relative.txt", ""});
    // The relative and the empty path are dropped. The space becomes %20 and # becomes %23,
    // because a bare # would start a fragment and cut the file name short.
    EXPECT_EQ(uris, QStringList{"file:///home/me/My%20Files/report%20%231.pdf"});
    EXPECT_FALSE(FileManagerRevealer::reveal({"relative.txt"})) << "nothing to show, nothing asked";
}

TEST_F(QuickLookPreviewWindowTest, Screenshots) {
    // The list only holds paths, so the pipe may be named here before it is created; it has to
    // exist by the time it is loaded.
    const std::vector<fs::path> files = {picture("photo.png", 900, 600), pdf("report.pdf"),
                                         text("notes.txt", "Meeting notes\n\n- ship the previewer\n- check the "
                                                           "file manager reveal\n- write the release notes\n"),
                                         folder / "pipe"};
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        const std::string suffix = scheme == ColorScheme::light ? "light" : "dark";
        QuickLookPreviewWindow window;
        window.resize(820, 640);
        window.reload(files);
        settle(window);
        window.show();
        // Lets the layout and painting of the newly shown window take place before pictures are
        // taken.
        QApplication::processEvents();
        for (int i = 0; i < static_cast<int>(files.size()); ++i) {
            window.showFile(i);
            settle(window);
            QApplication::processEvents();
            // Gives names such as quicklook-0-picture-light, with the page in the name to tell
            // what was shown. The pipe comes last as index 3 and shows the message page.
            save(window, "quicklook-" + std::to_string(i) + "-" + window.shownPage().toStdString() + "-" + suffix);
        }
        // Runs once per scheme, with the last file, the refused pipe, still on show.
        expectNothingClipped(window);
    }
}

} // namespace
} // namespace velmora::testing
