/*
 * Creates windows over an X connection of its own and checks that X11WindowList, reading the same
 * display, reports the mapped ones with the right owner and title. It also covers a client list
 * that names a destroyed window, the names of running processes, and a display that cannot be
 * opened. The window tests skip themselves when there is no display. The last test needs none: it
 * passes a PNG made in memory through the content validator and Qt's codec.
 */
#include "app/intelligence/views/QtImageCodec.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "app/security/views/X11WindowList.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace velmora {
namespace {

// A connection of the test's own that maps windows the list must find.
class TestWindows {
public:
    // The connection is null when there is no display. The other methods use it unchecked, so a
    // test must ask available() first.
    TestWindows() : display_(XOpenDisplay(nullptr)) {}
    ~TestWindows() {
        if (display_ == nullptr) return;
        // A client list set here is taken down with the windows, whatever the test's outcome, so
        // no later list on this display reads it.
        if (setClientList_) XDeleteProperty(display_, DefaultRootWindow(display_), clientListAtom());
        for (const auto window : windows_) XDestroyWindow(display_, window);
        XCloseDisplay(display_);
    }
    // A copy would destroy the same windows and close the same connection a second time.
    TestWindows(const TestWindows&) = delete;
    TestWindows& operator=(const TestWindows&) = delete;

    bool available() const { return display_ != nullptr; }
    Display* display() const { return display_; }

    // Gives the window a class and a UTF-8 title. The tests expect the class, not the instance, as
    // the owner name: the window made with "gedit" and "Gedit" is looked up as "Gedit".
    Window create(const char* instance, const char* className, const std::string& utf8Title, bool map) {
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 80, 60, 0, 0, 0);
        windows_.push_back(window);
        XClassHint hint{};
        // The struct's fields are plain char pointers although XSetClassHint() just reads them, so
        // the cast does not lead to a write into the literals.
        hint.res_name = const_cast<char*>(instance);
        hint.res_class = const_cast<char*>(className);
        XSetClassHint(display_, window, &hint);
        XChangeProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False),
                        XInternAtom(display_, "UTF8_STRING", False), 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(utf8Title.data()), static_cast<int>(utf8Title.size()));
        if (map) XMapWindow(display_, window);
        // Waits until the server has handled the requests. The list reads over another connection
        // and could otherwise look before the window exists.
        XSync(display_, False);
        return window;
    }

    Window createWithLegacyName(const char* className, const char* latin1Title) {
        const Window window = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 80, 60, 0, 0, 0);
        windows_.push_back(window);
        XClassHint hint{};
        hint.res_name = const_cast<char*>(className);
        hint.res_class = const_cast<char*>(className);
        XSetClassHint(display_, window, &hint);
        // Sets the older WM_NAME as Latin-1 text and leaves _NET_WM_NAME unset, so the title can
        // be found just through the older property.
        XStoreName(display_, window, latin1Title);
        XMapWindow(display_, window);
        XSync(display_, False);
        return window;
    }

    // Sets the root window's client list, as a window manager does.
    void setClientList(const std::vector<Window>& windows) {
        // Xlib wants 32-bit property items as longs, whatever size a long has on the platform.
        std::vector<long> clients(windows.begin(), windows.end());
        XChangeProperty(display_, DefaultRootWindow(display_), clientListAtom(), XA_WINDOW, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(clients.data()), static_cast<int>(clients.size()));
        XSync(display_, False);
        // Tells the destructor to delete the property. A list that this object did not set is left
        // alone.
        setClientList_ = true;
    }

private:
    Atom clientListAtom() const { return XInternAtom(display_, "_NET_CLIENT_LIST", False); }

    Display* display_;
    std::vector<Window> windows_;
    bool setClientList_ = false;
};

// Owner and title must match in the same window. Two windows with one match apiece do not count.
bool listed(const std::vector<WindowDescription>& windows, const std::string& owner, const std::string& title) {
    return std::any_of(windows.begin(), windows.end(), [&](const WindowDescription& window) {
        return window.ownerName == owner && window.windowName == title;
    });
}

TEST(X11WindowList, FindsMappedWindowsByClassAndTitle) {
    TestWindows test;
    if (!test.available()) GTEST_SKIP() << "no X display (run under scripts/with-session)";
    test.create("obs", "obs", "OBS 30.1 — Profil: Übung", true);
    // Created but not mapped, so it exists on the server and still must not be listed.
    test.create("hidden", "HiddenRecorder", "never shown", false);
    test.createWithLegacyName("Legacy", "Caf\xE9 window");

    const auto list = X11WindowList::open();
    ASSERT_NE(list, nullptr);
    const auto windows = list->windows();
    ASSERT_TRUE(windows.has_value());
    EXPECT_TRUE(listed(*windows, "obs", "OBS 30.1 — Profil: Übung"));
    // The title was stored with the single Latin-1 byte E9 and is expected back as UTF-8, so the
    // list has to convert it.
    EXPECT_TRUE(listed(*windows, "Legacy", "Café window"));
    EXPECT_FALSE(std::any_of(windows->begin(), windows->end(),
                             [](const WindowDescription& w) { return w.ownerName == "HiddenRecorder"; }));

    // Through the seams, as the screen observers read it.
    const auto seams = list->seams();
    ASSERT_TRUE(seams.windows);
    EXPECT_TRUE(listed(*seams.windows(), "obs", "OBS 30.1 — Profil: Übung"));
}

// The window manager's client list may still name a window that is gone when its attributes are
// asked for: the list is of the windows still there, on a connection of its own as on the
// application's (whose errors Qt's handler takes), and the process goes on.
TEST(X11WindowList, AClientListNamingAWindowThatIsGoneGivesTheOthers) {
    TestWindows test;
    if (!test.available()) GTEST_SKIP() << "no X display (run under scripts/with-session)";
    testing::ensureDesktopTestApplication();
    const Window shown = test.create("gedit", "Gedit", "notes.txt - gedit", true);
    const Window gone = test.create("gone", "Gone", "already closed", true);
    // The window is destroyed but still named in the list set next, and named first, so a reader
    // that gave up at the missing one would lose the window after it. The XSync() in
    // setClientList() makes sure the destroy has been handled too.
    XDestroyWindow(test.display(), gone);
    test.setClientList({gone, shown});

    struct Case {
        const char* connection;
        // A plain function pointer is enough because the lambdas below capture nothing.
        std::unique_ptr<X11WindowList> (*make)();
    };
    const Case cases[] = {
        {"its own", [] { return X11WindowList::open(); }},
        {"the application's", [] { return X11WindowList::forApplication(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.connection);
        const auto list = c.make();
        ASSERT_NE(list, nullptr);
        const auto windows = list->windows();
        ASSERT_TRUE(windows.has_value());
        // Exactly one entry: the destroyed window must not appear even as an entry with empty
        // names.
        ASSERT_EQ(windows->size(), 1u);
        EXPECT_TRUE(listed(*windows, "Gedit", "notes.txt - gedit"));
    }
}

TEST(X11WindowList, RunningApplicationsAreThisUsersProcessNames) {
    std::string self;
    // The kernel's name for this very process, cut to 15 characters for long program names. The
    // test process is certain to be running, so it can look for itself.
    std::getline(std::ifstream("/proc/self/comm"), self);
    const auto applications = X11WindowList::runningApplications();
    EXPECT_TRUE(std::any_of(applications.begin(), applications.end(),
                            [&self](const RunningApplication& app) { return app.identifier == self; }));
}

TEST(X11WindowList, WithoutADisplayThereIsNoList) { EXPECT_EQ(X11WindowList::open(":4097"), nullptr); }

// The validator over the codec's real header reading: size from the codec,
// alpha from the file's own header.
TEST(ContentValidatorWithQtCodec, ReadsARealPngsSizeAndAlpha) {
    // Width and height differ so that swapped values would be noticed, and the format has an alpha
    // channel for the PNG to carry.
    QImage image(37, 21, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QByteArray encoded;
    QBuffer buffer(&encoded);
    // QImage::save() needs a device that is open for writing.
    buffer.open(QIODevice::WriteOnly);
    ASSERT_TRUE(image.save(&buffer, "PNG"));
    const Bytes png(encoded.begin(), encoded.end());

    const QtImageCodec codec;
    // The validator is given the codec's address, so the codec is declared first and outlives it.
    const ContentValidator validator(&codec);
    const auto validated = validator.validateImageData(png);
    ASSERT_TRUE(validated.has_value());
    EXPECT_EQ(validated->format, ImageFormat::png);
    EXPECT_EQ(validated->width, 37);
    EXPECT_EQ(validated->height, 21);
    EXPECT_TRUE(validated->hasAlpha);
}

} // namespace
} // namespace velmora
