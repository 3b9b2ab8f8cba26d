#pragma once

// One real velmora instance of a pair on this machine, as a second computer
// would be: a display and window manager of its own (PrivateDesktop), its own
// data and config folders, and its own D-Bus session with an unlocked
// gnome-keyring (the application is started through scripts/with-session with
// VELMORA_INNER_SESSION emptied, so the script starts a fresh bus and keyring
// for it). The two instances share only a rendezvous folder, through which
// their nearby links find each other on loopback.

#include "core/account/profile/TermsAcceptance.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/vision/TesseractTextEngine.hpp"
#include "tests/app/shell_process/PrivateDesktop.hpp"
#include "tests/app/shell_process/XclipClipboard.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/stat.h>

#include <dirent.h>
#include <algorithm>
#include <cctype>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <vector>

namespace velmora::testing {

using namespace std::chrono_literals;

inline const std::string peerExecutable = VELMORA_EXECUTABLE;
#ifdef VELMORA_PEER_PAIRING_RECORD_WRITER
inline std::string peerPairingRecordWriter() { return VELMORA_PEER_PAIRING_RECORD_WRITER; }
#else
inline std::string peerPairingRecordWriter() { return "velmora_peer_pairing_record_writer"; }
#endif

// A random frame key for a pairing stored directly, as 64 hex digits.
inline std::string randomFrameKeyHex() {
    std::random_device device;
    std::string hex;
    for (int index = 0; index < 32; ++index) {
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", device() & 0xffu);
        hex += digits;
    }
    return hex;
}

// scripts/with-session of the source tree the program was built from (tests and benchmarks are built
// knowing it; otherwise VELMORA_SOURCE_DIR in the environment names it).
inline std::string withSessionScript() {
#ifdef VELMORA_SOURCE_DIR
    return std::string(VELMORA_SOURCE_DIR) + "/scripts/with-session";
#else
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    return std::string(source != nullptr ? source : ".") + "/scripts/with-session";
#endif
}

inline bool peerTestsCanRun(std::string& why) {
    if (!PrivateDesktop::available()) {
        why = "needs Xvfb and openbox";
        return false;
    }
    if (std::system("command -v gnome-keyring-daemon >/dev/null 2>&1 && command -v dbus-run-session >/dev/null 2>&1 "
                    "&& command -v xclip >/dev/null 2>&1") != 0) {
        why = "needs gnome-keyring-daemon, dbus-run-session and xclip";
        return false;
    }
    return true;
}

// Presses the keys down in order and lets them go in reverse, as a person does a chord.
inline void pressKeys(Display* display, std::initializer_list<KeySym> keys) {
    for (const auto key : keys) XTestFakeKeyEvent(display, XKeysymToKeycode(display, key), True, CurrentTime);
    for (auto it = std::rbegin(keys); it != std::rend(keys); ++it) {
        XTestFakeKeyEvent(display, XKeysymToKeycode(display, *it), False, CurrentTime);
    }
    XSync(display, False);
}

// The server hands the keys to the window with the keyboard in the order they were made.
inline void typeKeys(Display* display, const std::string& text) {
    for (const char c : text) pressKeys(display, {static_cast<KeySym>(static_cast<unsigned char>(c))});
}

// The processes below a process, deepest last.
inline std::vector<pid_t> descendantsOf(pid_t root) {
    std::map<pid_t, std::vector<pid_t>> children;
    if (DIR* proc = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(proc)) {
            const pid_t pid = static_cast<pid_t>(std::atoi(entry->d_name));
            if (pid <= 0) continue;
            // A process that ends between the open and the read answers the read with ESRCH: a line
            // read (not a buffer iterator, which throws on it) leaves it out as gone.
            std::ifstream stat("/proc/" + std::string(entry->d_name) + "/stat");
            std::string text;
            if (!std::getline(stat, text)) continue;
            // "pid (comm) state ppid …": the name may hold spaces and parentheses.
            const auto close = text.rfind(')');
            if (close == std::string::npos) continue;
            std::istringstream rest(text.substr(close + 1));
            std::string state;
            pid_t parent = 0;
            rest >> state >> parent;
            children[parent].push_back(pid);
        }
        ::closedir(proc);
    }
    std::vector<pid_t> found;
    std::vector<pid_t> pending{root};
    while (!pending.empty()) {
        const pid_t next = pending.back();
        pending.pop_back();
        for (const pid_t child : children[next]) {
            found.push_back(child);
            pending.push_back(child);
        }
    }
    return found;
}

class PeerInstance {
public:
    PeerInstance(std::string displayName, std::filesystem::path rendezvous)
        : displayName_(std::move(displayName)), rendezvous_(std::move(rendezvous)) {
        ::chmod(config_.path().c_str(), 0700);
        UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config_.path() / "Velmora" / "defaults.json"));
        settings.set("hasCompletedOnboarding", DefaultsValue(true));
        TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);
        // Nearby sync is the backend before the first launch, as a user who chose it earlier has it.
        settings.set("sync.backend", DefaultsValue(std::string("multipeer")));
        desktop_ = std::make_unique<PrivateDesktop>();
    }

    ~PeerInstance() { stop(); }

    PeerInstance(const PeerInstance&) = delete;
    PeerInstance& operator=(const PeerInstance&) = delete;

    std::map<std::string, std::string> environment() const {
        return {{"VELMORA_DATA_DIR", (data_.path() / "Velmora").string()},
                {"XDG_CONFIG_HOME", config_.path().string()},
                {"XDG_DATA_HOME", (data_.path() / "share").string()},
                {"XDG_RUNTIME_DIR", ""},
                {"DISPLAY", desktop_->name()},
                {"VELMORA_LOG_LEVEL", "debug"},
                {"ENABLE_LOCAL_PAIRING", "1"},
                {"VELMORA_NEARBY_RENDEZVOUS_DIR", rendezvous_.string()},
                {"VELMORA_NEARBY_DISPLAY_NAME", displayName_},
                // with-session starts a bus and keyring of this instance's own; the keyring's files
                // stay in the data folder, so a restart finds its history key and pairing.
                {"VELMORA_INNER_SESSION", ""},
                {"VELMORA_SESSION_KEYRING_DIR", (data_.path() / "keyring").string()},
                {"ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1"}};
    }

    // Starts the application in its own session; true once it captures the clipboard. With a
    // pairing given, the session's keyring holds it before the application starts, and the
    // history holds `storedClips` text clips.
    bool start(const std::optional<std::pair<std::string, std::string>>& pairedPeerAndKey = std::nullopt,
               std::int64_t storedClips = 0) {
        if (!pairedPeerAndKey) return startWith({}, {});
        return startWith(
            {peerPairingRecordWriter(), pairedPeerAndKey->first, pairedPeerAndKey->second, std::to_string(storedClips)},
            {});
    }

    // Starts the application with these arguments in its own session; a `prelude` command runs
    // first in the same session (its bus and keyring), and the application starts only when it
    // succeeds. True once the application captures the clipboard.
    bool startWith(const std::vector<std::string>& prelude, const std::vector<std::string>& arguments) {
        std::vector<std::string> command{peerExecutable};
        command.insert(command.end(), arguments.begin(), arguments.end());
        if (!prelude.empty()) {
            // sh -c 'prelude… && exec app…' with the words as positional parameters.
            std::string script;
            std::size_t index = 1;
            for (std::size_t i = 0; i < prelude.size(); ++i) script += "\"${" + std::to_string(index++) + "}\" ";
            script += "&& exec";
            for (std::size_t i = 0; i < command.size(); ++i) script += " \"${" + std::to_string(index++) + "}\"";
            std::vector<std::string> shell{"/bin/sh", "-c", script, "sh"};
            shell.insert(shell.end(), prelude.begin(), prelude.end());
            shell.insert(shell.end(), command.begin(), command.end());
            command = std::move(shell);
        }
        session_ = std::make_unique<VelmoraProcess>(withSessionScript(), environment(), command);
        if (!session_->waitForLine("Started event-driven clipboard monitoring", 60s)) return false;
        for (const pid_t pid : descendantsOf(session_->pid())) {
            std::error_code error;
            if (std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error) ==
                std::filesystem::path(peerExecutable)) {
                appPID_ = pid;
            }
        }
        return appPID_ > 0;
    }

    // The folder of the clips' payload files in the instance's data folder.
    std::filesystem::path payloadFolder() const { return data_.path() / "Velmora" / "EncryptedData"; }

    // The clipboard's text on the instance's desktop, as xclip reads it; empty when there is none.
    std::string clipboardText() const { return clipboardTextWithXclip(desktop_->name()); }

    // The file of the instance's settings, as the application reads them at launch.
    std::filesystem::path settingsFile() const { return config_.path() / "Velmora" / "defaults.json"; }

    // Hands `arguments` to the running instance the way a second launch does (a link, --show…).
    bool launchAgain(const std::vector<std::string>& arguments) {
        auto environment = this->environment();
        environment.erase("VELMORA_INNER_SESSION");
        VelmoraProcess second(peerExecutable, environment, arguments);
        return second.waitForExit(20s) == 0;
    }

    // Asks the application to quit (SIGTERM) and waits for its session to end; the exit status.
    std::optional<int> stop() {
        if (!session_) return std::nullopt;
        if (appPID_ > 0) ::kill(appPID_, SIGTERM);
        auto status = session_->waitForExit(20s);
        if (!status && appPID_ > 0) {
            // The session script ends its keyring and bus once the application is gone.
            ::kill(appPID_, SIGKILL);
            status = session_->waitForExit(10s);
        }
        if (status) {
            appPID_ = -1;
            session_.reset();
        }
        return status;
    }

    // How many log lines so far contain `text`.
    std::size_t count(const std::string& text) const { return session_->count(text); }
    bool waitForLine(const std::string& text, std::chrono::milliseconds timeout, std::size_t times = 1) const {
        return session_->waitForLine(text, timeout, times);
    }
    // The instance's log for a failure message, each line with the time it arrived.
    std::string output() const { return session_ ? session_->timedOutput() : std::string("(not running)"); }
    // The log's lines that say how sync went (what arrived, was folded or deleted, what failed)
    // and the popup's latest list, each with its time: a failure message's first lines, before
    // the whole log.
    std::string syncOutline() const {
        static const std::vector<std::string> markers{"Paired with", "sync completed", "sync apply", "Ingested",
                                                      "Folded",      "eletion",        "[error]"};
        std::istringstream lines(output());
        std::string outline = displayName_ + ":\n";
        std::string lastList;
        std::string lastHolder;
        std::size_t openings = 0;
        for (std::string line; std::getline(lines, line);) {
            if (line.find("Popup list shows ") != std::string::npos) lastList = line;
            if (line.find("Popup keyboard holder:") != std::string::npos) lastHolder = line;
            if (line.find("Popup opened in") != std::string::npos) ++openings;
            if (std::any_of(markers.begin(), markers.end(),
                            [&](const std::string& marker) { return line.find(marker) != std::string::npos; })) {
                outline += line + "\n";
            }
        }
        return outline + lastList + "\n" + lastHolder + "\n(the popup opened " + std::to_string(openings) + " times)\n";
    }
    // The latest log line containing `text`, or "".
    std::string lastLineContaining(const std::string& text) const {
        std::istringstream lines(session_ ? session_->output() : std::string());
        std::string found;
        for (std::string line; std::getline(lines, line);) {
            if (line.find(text) != std::string::npos) found = line;
        }
        return found;
    }

    // Another application on this desktop copies `text`.
    bool copy(const std::string& text) {
        const auto file = data_.path() / ("copy-" + std::to_string(copies_++) + ".txt");
        std::ofstream(file) << text;
        return copyFile(file, "text/plain");
    }

    // Another application on this desktop copies the bytes of `file` as `type`.
    bool copyFile(const std::filesystem::path& file, const std::string& type) {
        const std::string command = "DISPLAY='" + desktop_->name() + "' xclip -selection clipboard -t '" + type +
                                    "' -i '" + file.string() + "' >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    // Copies `text` and waits until the application has captured it. The X server can
    // lose a new clipboard owner at once (its "owner's client closed" notice comes right
    // after the copy, and any program reading the clipboard then finds it empty); the
    // application reports that as a dropped capture, and the copy is made again, once.
    bool copyCaptured(const std::string& text, std::chrono::milliseconds timeout = 20s) {
        return captured([&] { return copy(text); }, timeout);
    }

    // The same for the bytes of `file` copied as `type`.
    bool copyFileCaptured(const std::filesystem::path& file, const std::string& type,
                          std::chrono::milliseconds timeout) {
        return captured([&] { return copyFile(file, type); }, timeout);
    }

    Display* display() const { return desktop_->display(); }
    const PrivateDesktop& desktop() const { return *desktop_; }
    pid_t appPID() const { return appPID_; }
    const std::string& displayName() const { return displayName_; }

    // Whether the X server hands the keys to one of the application's windows: its input focus is
    // on a window of the application's process, or inside one. What is typed next goes there.
    bool hasKeyboard() const {
        const VanishedWindowErrorsIgnored vanished;
        Window focus = 0;
        int revertTo = 0;
        XGetInputFocus(display(), &focus, &revertTo);
        const Atom pidAtom = XInternAtom(display(), "_NET_WM_PID", False);
        // None and PointerRoot are no window.
        for (Window window = focus; window != None && window != PointerRoot;) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, after = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display(), window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after,
                                   &data) == Success &&
                data != nullptr) {
                const bool ours = count == 1 && format == 32 &&
                                  static_cast<pid_t>(*reinterpret_cast<unsigned long*>(data)) == appPID_;
                XFree(data);
                if (ours) return true;
            }
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int childCount = 0;
            if (!XQueryTree(display(), window, &root, &parent, &children, &childCount)) return false;
            if (children != nullptr) XFree(children);
            if (parent == root) return false;
            window = parent;
        }
        return false;
    }
    // Until the keyboard is with the application (`with`), or no longer is.
    bool waitForKeyboard(bool with, std::chrono::milliseconds timeout) const {
        return pollUntil([&] { return hasKeyboard() == with; }, timeout, 10ms);
    }
    // Whether the popup has said where its keyboard is since it was last hidden. A popup shown
    // again soon after it left can have the keyboard from the X server before Qt takes it for the
    // popup's window (the application then makes it the active window itself); keys that come
    // before are dropped. The popup says so once Qt gives a control of it the keyboard.
    bool popupTookKeyboardSinceHidden() const {
        const std::string log = session_ ? session_->output() : std::string();
        const auto holder = log.rfind("Popup keyboard holder:");
        if (holder == std::string::npos) return false;
        const auto hidden = log.rfind("Popup hidden");
        return hidden == std::string::npos || holder > hidden;
    }

    // Whether the popup has said which clip is chosen since it last opened. It says so a turn
    // after the opening has put its list back to the whole history; a list read again for that
    // has logged what it shows by then.
    bool popupChoseSinceOpening() const {
        const std::string log = session_ ? session_->output() : std::string();
        const auto opened = log.rfind("Popup opened in");
        return opened != std::string::npos && log.find("Popup selection:", opened) != std::string::npos;
    }

    // Until the window manager reports `predicate` of the active window.
    template <typename Predicate>
    bool waitForActiveWindow(Predicate predicate, std::chrono::milliseconds timeout = 10s) const {
        return pollUntil([&] { return predicate(desktop_->activeWindow()); }, timeout, 20ms);
    }

    // Until the active window has drawn what it shows and holds still (see PrivateDesktop).
    bool activeWindowSettles(std::chrono::milliseconds timeout = 15s) const {
        return desktop_->activeWindowSettles(timeout);
    }

    // The active window's picture, as a person sees it, read by Tesseract: the lines of text.
    std::vector<std::string> readActiveWindow() const {
        const Window window = desktop_->activeWindow();
        if (window == 0) return {};
        // What the screen shows of the window: read from the root window, clipped to the screen
        // (a window partly off screen cannot be read on its own).
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display(), window, &attributes)) return {};
        int left = 0, top = 0;
        Window child = 0;
        const Window root = DefaultRootWindow(display());
        XTranslateCoordinates(display(), window, root, 0, 0, &left, &top, &child);
        const int screenWidth = DisplayWidth(display(), DefaultScreen(display()));
        const int screenHeight = DisplayHeight(display(), DefaultScreen(display()));
        const int right = std::min(left + attributes.width, screenWidth);
        const int bottom = std::min(top + attributes.height, screenHeight);
        left = std::max(left, 0);
        top = std::max(top, 0);
        if (right <= left || bottom <= top) return {};
        attributes.width = right - left;
        attributes.height = bottom - top;
        XImage* image = XGetImage(display(), root, left, top, static_cast<unsigned>(attributes.width),
                                  static_cast<unsigned>(attributes.height), AllPlanes, ZPixmap);
        if (image == nullptr) return {};
        // Binary PNM, which Leptonica reads.
        const std::string header =
            "P6\n" + std::to_string(attributes.width) + " " + std::to_string(attributes.height) + "\n255\n";
        Bytes pixels(header.begin(), header.end());
        for (int y = 0; y < attributes.height; ++y) {
            for (int x = 0; x < attributes.width; ++x) {
                const unsigned long pixel = XGetPixel(image, x, y);
                pixels.push_back(static_cast<std::uint8_t>((pixel & image->red_mask) >> 16));
                pixels.push_back(static_cast<std::uint8_t>((pixel & image->green_mask) >> 8));
                pixels.push_back(static_cast<std::uint8_t>(pixel & image->blue_mask));
            }
        }
        XDestroyImage(image);
        TesseractTextEngine engine;
        const auto outcome = engine.recognizeLines(pixels, [] { return false; });
        std::vector<std::string> lines;
        for (const auto& line : outcome.lines) {
            if (line.topCandidate) lines.push_back(line.topCandidate->string);
        }
        return lines;
    }

private:
    // Makes the copy and waits up to `timeout` for the application's outcome; a copy dropped
    // as empty is made again, once, soon after the drop is logged.
    template <typename Copy>
    bool captured(Copy copy, std::chrono::milliseconds timeout) {
        const std::string empty = "Capture dropped: no extractable clipboard data";
        for (int attempt = 0; attempt < 2; ++attempt) {
            const auto outcomes = count("Copy outcome:");
            const auto drops = count(empty);
            if (!copy()) return false;
            const auto deadline = std::chrono::steady_clock::now() + timeout;
            bool dropped = false;
            while (!dropped && std::chrono::steady_clock::now() < deadline) {
                if (waitForLine("Copy outcome:", 200ms, outcomes + 1)) return true;
                dropped = count(empty) > drops;
            }
            if (!dropped) return false;
            // A drop of a later change (the owner gone) can be logged before this copy's outcome.
            if (waitForLine("Copy outcome:", 5s, outcomes + 1)) return true;
        }
        return false;
    }

    std::string displayName_;
    std::filesystem::path rendezvous_;
    TemporaryFolder data_;
    TemporaryFolder config_;
    std::unique_ptr<PrivateDesktop> desktop_;
    std::unique_ptr<VelmoraProcess> session_;
    pid_t appPID_ = -1;
    int copies_ = 0;
};

// The first group of six digits on the lines read (a code may be shown as "123 456").
inline std::optional<std::string> sixDigitCode(const std::vector<std::string>& lines) {
    static const std::regex code(R"((^|[^0-9])([0-9]{3}) ?([0-9]{3})([^0-9]|$))");
    for (const auto& line : lines) {
        std::smatch match;
        if (std::regex_search(line, match, code)) return match[2].str() + match[3].str();
    }
    return std::nullopt;
}

// The verification code a pairing shows, as read off the screen: the letters and digits that
// follow its label "Verification code:" (the pane's help text names it in small letters). Two
// screens showing the same code in the same type read the same, misread letters and all.
inline std::optional<std::string> verificationCode(const std::vector<std::string>& lines) {
    static const std::string label = "Verification code";
    for (const auto& line : lines) {
        const auto at = line.find(label);
        if (at == std::string::npos) continue;
        std::string code;
        for (const char c : line.substr(at + label.size())) {
            if (std::isalnum(static_cast<unsigned char>(c))) code += c;
        }
        if (!code.empty()) return code;
    }
    return std::nullopt;
}

// The popup's line for each move of the keyboard within it (the first when it opens).
inline constexpr const char* popupKeyboardLine = "Popup keyboard holder:";

// Ctrl+Alt+V, and until the popup has been shown, the X server hands the application the keyboard
// and Qt has given it to a control of the popup: what is typed next is handled there. False when
// that does not come within `timeout`.
inline bool openPopup(PeerInstance& instance, std::chrono::milliseconds timeout = 4s) {
    static const std::string opened = "Popup opened in";
    const auto openings = instance.count(opened);
    pressKeys(instance.display(), {XK_Control_L, XK_Alt_L, XK_v});
    return instance.waitForLine(opened, timeout, openings + 1) &&
           pollUntil([&] { return instance.hasKeyboard() && instance.popupTookKeyboardSinceHidden(); }, timeout, 10ms);
}

// Escape in the popup, and until the popup says where it went: hidden, or (leaving an editor or a
// field) the keyboard moved on within it. Once hidden, until the keyboard has left the application
// too, so that a popup asked for next is shown afresh rather than moments after it left, when it
// can be on screen without the keyboard. Escape with no popup shown has no line to wait for.
inline void closePopup(PeerInstance& instance) {
    static const std::string hiddenLine = "Popup hidden";
    const auto hidden = instance.count(hiddenLine);
    const auto holders = instance.count(popupKeyboardLine);
    pressKeys(instance.display(), {XK_Escape});
    pollUntil([&] { return instance.count(hiddenLine) > hidden || instance.count(popupKeyboardLine) > holders; }, 5s,
              10ms);
    if (instance.count(hiddenLine) > hidden) instance.waitForKeyboard(false, 5s);
}

// Opens the popup and waits for its list to read `line`; with `search`, the words are typed
// first and the list must read `line` once it follows them (the list shown on opening, before
// the search, does not count). Closes the popup and looks again until `limit`, as a person
// waiting for a clip from the other computer would. The popup stays open on success, with the
// keyboard.
//
// A popup opened with nothing changed since its list was last read keeps that list and logs no
// new line for it: what it shows is the list's latest line once the opening has settled.
inline bool popupEventuallyShows(PeerInstance& instance, const std::string& line, std::chrono::milliseconds limit,
                                 const std::string& search = {}) {
    static const std::string listLine = "Popup list shows ";
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        const bool hasKeyboard = openPopup(instance);
        if (search.empty()) {
            const auto shows = [&] {
                return instance.popupChoseSinceOpening() &&
                       instance.lastLineContaining(listLine).find(line) != std::string::npos;
            };
            if (hasKeyboard && pollUntil(shows, 4s, 10ms)) return true;
        } else if (hasKeyboard) {
            const auto listsBeforeSearch = instance.count(listLine);
            typeKeys(instance.display(), search);
            // The list follows the words after a short typing pause: the answer is the list it
            // shows once it has followed them.
            if (instance.waitForLine(listLine, 4s, listsBeforeSearch + 1) &&
                pollUntil([&] { return instance.lastLineContaining(listLine).find(line) != std::string::npos; }, 2s,
                          10ms)) {
                return true;
            }
        }
        closePopup(instance);
    }
    return false;
}

// Ctrl+Delete on the popup's chosen clip, until the list says it is empty: a press the busy app
// missed is pressed again (on an empty list it does nothing), with the popup asked for afresh in
// between. False when the list never empties.
inline bool deleteChosenClip(PeerInstance& instance, std::chrono::milliseconds limit = std::chrono::seconds(40)) {
    static const std::string empty = "Popup list shows 0 of 0 clips";
    const auto before = instance.count(empty);
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        pressKeys(instance.display(), {XK_Control_L, XK_Delete});
        if (instance.waitForLine(empty, std::chrono::seconds(10), before + 1)) return true;
        // The popup may not have had the keyboard: put it away and ask for it again before the
        // next press.
        closePopup(instance);
        openPopup(instance);
    }
    return false;
}

// How a pairing by code went.
struct PeerPairingOutcome {
    bool paired{false};
    // The settings window is not in this build yet: nothing could be tried.
    bool settingsMissing{false};
    std::string failure{};
};

// Opens the settings window the way a link does; the window takes the keyboard.
inline bool openPeerSettings(PeerInstance& instance, PeerPairingOutcome& outcome) {
    if (!instance.launchAgain({"velmora://settings"})) {
        outcome.failure = instance.displayName() + ": the settings link was not handed over";
        return false;
    }
    if (!instance.waitForActiveWindow([](unsigned long active) { return active != 0; }, 15s)) {
        outcome.settingsMissing = instance.count("The settings window is not available") > 0;
        outcome.failure = instance.displayName() + ": no settings window";
        return false;
    }
    // Drawn and at rest before its screen is read.
    if (!instance.activeWindowSettles()) {
        outcome.failure = instance.displayName() + ": the settings window did not come to rest";
        return false;
    }
    return true;
}

// Pairs `a` and `b` as a person does: settings open on both, A shows a code (Alt+S), the
// code read off A's screen is typed into B's focused code field and Return pressed, both
// show the same verification code, Alt+M confirms on both, and both log the pairing.
inline PeerPairingOutcome pairByCode(PeerInstance& a, PeerInstance& b) {
    PeerPairingOutcome outcome;
    // A pairing the two made before is logged already: this one is the next line.
    const std::string pairedWithB = "Paired with nearby computer " + b.displayName();
    const std::string pairedWithA = "Paired with nearby computer " + a.displayName();
    const auto pairedBeforeA = a.count(pairedWithB);
    const auto pairedBeforeB = b.count(pairedWithA);
    if (!openPeerSettings(a, outcome) || !openPeerSettings(b, outcome)) return outcome;

    pressKeys(a.display(), {XK_Alt_L, XK_s});
    // The screen is read until it shows a code (each reading takes a while).
    std::optional<std::string> code;
    pollUntil([&] { return (code = sixDigitCode(a.readActiveWindow())).has_value(); }, 20s, 500ms);
    if (!code) {
        outcome.failure = "no six-digit code on A's screen";
        return outcome;
    }
    typeKeys(b.display(), *code);
    pressKeys(b.display(), {XK_Return});

    // Both show the verification code beside the pairing code once they have met.
    std::optional<std::string> shownOnA, shownOnB;
    pollUntil(
        [&] {
            shownOnA = verificationCode(a.readActiveWindow());
            shownOnB = verificationCode(b.readActiveWindow());
            return shownOnA && shownOnB && *shownOnA == *shownOnB;
        },
        30s, 500ms);
    if (!shownOnA || !shownOnB || *shownOnA != *shownOnB) {
        outcome.failure = "the two computers do not show the same verification code (A: " + shownOnA.value_or("none") +
                          ", B: " + shownOnB.value_or("none") + ")";
        return outcome;
    }
    pressKeys(a.display(), {XK_Alt_L, XK_m});
    pressKeys(b.display(), {XK_Alt_L, XK_m});
    if (!a.waitForLine(pairedWithB, 60s, pairedBeforeA + 1) || !b.waitForLine(pairedWithA, 60s, pairedBeforeB + 1)) {
        outcome.failure = "the pairing was not confirmed on both";
        return outcome;
    }
    // What follows waits on what it needs (a copy's outcome, the popup's list).
    pressKeys(a.display(), {XK_Escape});
    pressKeys(b.display(), {XK_Escape});
    outcome.paired = true;
    return outcome;
}

} // namespace velmora::testing
