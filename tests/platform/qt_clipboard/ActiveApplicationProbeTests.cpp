#include "app/capture/views/DesktopEntryResolver.hpp"
#include "app/capture/views/X11ActiveApplicationProbe.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>

using namespace std::chrono_literals;

namespace velmora {
namespace {

void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class DesktopEntryResolverTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto apps = folder_ / "applications";
        writeFile(apps / "firefox.desktop", "[Desktop Entry]\nName=Firefox\nStartupWMClass=firefox\n"
                                            "[Desktop Action new]\nName=New Window\n");
        writeFile(apps / "org.keepassxc.KeePassXC.desktop", "[Desktop Entry]\nName=KeePassXC\nStartupWMClass=KeePassXC\n");
        writeFile(apps / "org.gnome.Terminal.desktop", "[Desktop Entry]\nName=Terminal\n");
        writeFile(apps / "kde" / "kwrite.desktop", "[Desktop Entry]\nName=KWrite\n");
        writeFile(apps / "GIMP.desktop", "[Desktop Entry]\nName=GNU Image Manipulation Program\n");
        // A FIFO named like an entry is never opened.
        ASSERT_EQ(mkfifo((apps / "fifo.desktop").c_str(), 0600), 0);
        const auto overriding = folder_ / "home-applications";
        writeFile(overriding / "firefox.desktop", "[Desktop Entry]\nName=Firefox (mine)\nStartupWMClass=firefox\n");

        environments_[10] = {{"GIO_LAUNCHED_DESKTOP_FILE", "/usr/share/applications/org.gnome.Terminal.desktop"},
                             {"GIO_LAUNCHED_DESKTOP_FILE_PID", "10"}};
        environments_[11] = environments_[10]; // a child of the terminal inherits its variables
        environments_[12] = {{"FLATPAK_ID", "com.bitwarden.desktop"}};
        resolver_ = std::make_unique<DesktopEntryResolver>(
            std::vector<std::filesystem::path>{overriding, apps},
            [this](int pid) { return environments_.count(pid) ? environments_.at(pid) : std::map<std::string, std::string>{}; });
    }

    testing::TemporaryFolder folder_;
    std::map<int, std::map<std::string, std::string>> environments_;
    std::unique_ptr<DesktopEntryResolver> resolver_;
};

TEST_F(DesktopEntryResolverTest, ResolvesTheDesktopEntryIdElseTheLowerCasedClass) {
    struct Case {
        std::optional<int> pid;
        std::string instance, windowClass;
        std::optional<std::string> bundleID, name;
    };
    const std::vector<Case> cases{
        {10, "gnome-terminal-server", "Gnome-terminal", "org.gnome.Terminal", "Terminal"},
        {11, "xterm", "XTerm", "xterm", "XTerm"},
        {12, "bitwarden", "Bitwarden", "com.bitwarden.desktop", std::nullopt},
        {std::nullopt, "Navigator", "firefox", "firefox", "Firefox (mine)"},
        {std::nullopt, "keepassxc", "KeePassXC", "org.keepassxc.KeePassXC", "KeePassXC"},
        {std::nullopt, "kwrite", "Kde-Kwrite", "kde-kwrite", "KWrite"},
        {std::nullopt, "gimp-2.10", "Gimp", "GIMP", "GNU Image Manipulation Program"},
        {std::nullopt, "", "", std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.windowClass);
        const auto app = resolver_->resolve(c.pid, c.instance, c.windowClass);
        EXPECT_EQ(app.bundleID, c.bundleID);
        EXPECT_EQ(app.name, c.name);
        EXPECT_EQ(app.pid, c.pid);
    }
    for (const auto& entry : resolver_->entries()) EXPECT_NE(entry.id, "fifo");
}

// A top-level window of another client with its WM_CLASS and process id.
class FakeWindow {
public:
    FakeWindow(Display* display, const char* instance, const char* windowClass, long pid) : display_(display) {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        XClassHint hint{const_cast<char*>(instance), const_cast<char*>(windowClass)};
        XSetClassHint(display, window_, &hint);
        XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32,
                        PropModeReplace, reinterpret_cast<unsigned char*>(&pid), 1);
        XSync(display, False);
    }
    ~FakeWindow() { XDestroyWindow(display_, window_); XSync(display_, False); }
    // What a window manager does when the window gets the focus.
    void activate() {
        long id = static_cast<long>(window_);
        XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&id), 1);
        XSync(display_, False);
    }

private:
    Display* display_;
    Window window_;
};

// An X connection of the test's own, and what the probe reports, as the probe's thread hands it over.
class X11ActiveApplicationProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run through scripts/with-session)";
        display_ = XOpenDisplay(nullptr);
        ASSERT_NE(display_, nullptr);
    }
    void TearDown() override {
        if (display_ == nullptr) return;
        long none = 0;
        XChangeProperty(display_, DefaultRootWindow(display_), XInternAtom(display_, "_NET_ACTIVE_WINDOW", False),
                        XA_WINDOW, 32, PropModeReplace, reinterpret_cast<unsigned char*>(&none), 1);
        XCloseDisplay(display_);
    }

    // Records every report; the test waits until the reports so far satisfy a condition.
    void record(X11ActiveApplicationProbe& probe) {
        probe.setActivationHandler([this](const std::optional<ActiveApplication>& app) {
            std::lock_guard lock(mutex_);
            reports_.push_back(app);
            changed_.notify_all();
        });
    }
    bool awaitReports(const std::function<bool(const std::vector<std::optional<ActiveApplication>>&)>& done,
                      std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, limit, [&] { return done(reports_); });
    }
    std::vector<std::optional<ActiveApplication>> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    testing::TemporaryFolder folder_;
    Display* display_ = nullptr;

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<ActiveApplication>> reports_;
};

TEST_F(X11ActiveApplicationProbeTest, ReadsTheActiveWindowAndReportsActivations) {
    writeFile(folder_ / "applications" / "org.keepassxc.KeePassXC.desktop",
              "[Desktop Entry]\nName=KeePassXC\nStartupWMClass=KeePassXC\n");
    X11ActiveApplicationProbe probe(DesktopEntryResolver({folder_ / "applications"}, {}));
    FakeWindow vault(display_, "keepassxc", "KeePassXC", 4242);
    FakeWindow editor(display_, "gedit", "Gedit", 4343);
    record(probe);

    // Activations that come faster than they are read may be reported as one,
    // so the test waits for each report before the next activation.
    auto atLeast = [](std::size_t count) { return [count](const auto& reports) { return reports.size() >= count; }; };
    vault.activate();
    auto front = probe.frontmostApplication();
    ASSERT_TRUE(front);
    EXPECT_EQ(*front, (ActiveApplication{"KeePassXC", "org.keepassxc.KeePassXC", 4242}));
    ASSERT_TRUE(awaitReports(atLeast(1), 5s));

    editor.activate();
    EXPECT_EQ(probe.frontmostApplication(), (ActiveApplication{"Gedit", "gedit", 4343}));
    ASSERT_TRUE(awaitReports(atLeast(2), 5s));
    const auto seen = reports();
    EXPECT_EQ(seen[0]->bundleID, "org.keepassxc.KeePassXC");
    EXPECT_EQ(seen[1]->bundleID, "gedit");
    probe.setActivationHandler({}); // before the state it reports into goes away
}

// A switch that lands while the watcher is still reading the window it was told of before comes
// in with that read's reply, into the connection's queue rather than its socket: the watcher must
// look at that queue again before it waits on the socket, or the switch is never reported, nor
// any later one until another event comes. Pairs of switches in quick succession, each pair ending
// on the other window, hit that moment often.
TEST_F(X11ActiveApplicationProbeTest, ASwitchThatArrivesDuringAReportIsReportedToo) {
    X11ActiveApplicationProbe probe(DesktopEntryResolver({folder_ / "applications"}, {}));
    FakeWindow first(display_, "firstapp", "FirstApp", 5151);
    FakeWindow second(display_, "secondapp", "SecondApp", 5252);
    record(probe);

    auto latestIs = [](const std::string& bundleID) {
        return [bundleID](const auto& reports) {
            return !reports.empty() && reports.back() && reports.back()->bundleID == bundleID;
        };
    };
    second.activate();
    ASSERT_TRUE(awaitReports(latestIs("secondapp"), 10s));
    for (int round = 0; round < 150; ++round) {
        const bool endOnFirst = round % 2 == 0;
        (endOnFirst ? second : first).activate();
        (endOnFirst ? first : second).activate();
        ASSERT_TRUE(awaitReports(latestIs(endOnFirst ? "firstapp" : "secondapp"), 10s)) << "round " << round;
    }
    probe.setActivationHandler({});
}

} // namespace
} // namespace velmora
