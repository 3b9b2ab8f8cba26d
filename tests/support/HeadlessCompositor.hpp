#pragma once

// A Wayland compositor with no screen of its own, for a test: sway (a wlroots compositor, which
// offers the clipboard manager's protocol) or weston (which offers none). It runs in a runtime
// folder of its own under the test's temporary folder, with one 1600x1000 output, and is stopped,
// with every process it started, when the object goes.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace velmora::testing {

enum class CompositorKind { sway, weston };

struct HeadlessCompositorOptions {
    // sway only: an X server (XWayland) beside it, its name handed to children as DISPLAY. Run as
    // root, sway and its X server run as nobody, and that server refuses root's X clients.
    bool xwayland = false;
    // weston only: lets weston-screenshooter take pictures of the screen (weston's --debug).
    bool screenshots = false;
    std::chrono::milliseconds startLimit = std::chrono::seconds(20);
};

class HeadlessCompositor {
public:
    // Why `kind` cannot run on this machine (it is not installed), or nullopt when it can. A test
    // skips with this reason: if (auto why = HeadlessCompositor::unavailableReason(kind)) GTEST_SKIP() << *why;
    static std::optional<std::string> unavailableReason(CompositorKind kind);

    // Starts the compositor with its folders and log under `folder`, and returns once clients can
    // connect to it. Throws std::runtime_error with the compositor's log when it does not come up
    // within the start limit. Run as root, sway (which refuses root) runs as nobody: `folder` is
    // then made searchable (not readable) by others, and each folder above it must already be.
    HeadlessCompositor(CompositorKind kind, const std::filesystem::path& folder,
                       HeadlessCompositorOptions options = {});
    ~HeadlessCompositor();
    HeadlessCompositor(const HeadlessCompositor&) = delete;
    HeadlessCompositor& operator=(const HeadlessCompositor&) = delete;

    // What a client of this compositor needs: WAYLAND_DISPLAY (a socket name) and XDG_RUNTIME_DIR
    // (a folder of the caller's own, 0700, that holds the socket by that name), and DISPLAY when
    // XWayland was asked for. A child's environment must drop any other DISPLAY itself.
    std::map<std::string, std::string> environment() const;

    // The socket's absolute path (WAYLAND_DISPLAY may also be given as this).
    const std::filesystem::path& socket() const { return socket_; }

    // Everything the compositor has written to its output so far, for a failure's message.
    std::string log() const;

    // False once the compositor has exited.
    bool running();

    CompositorKind kind() const { return kind_; }

private:
    void stop();

    CompositorKind kind_;
    std::filesystem::path folder_;
    std::filesystem::path clientRuntime_;
    std::filesystem::path socket_;
    std::filesystem::path logFile_;
    std::string xDisplay_;
    pid_t pid_ = -1;
    int pidFd_ = -1;
    bool exited_ = false;
};

} // namespace velmora::testing
