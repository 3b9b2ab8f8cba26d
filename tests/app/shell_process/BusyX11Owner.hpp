#pragma once

#include "tests/app/shell_process/X11SelectionOwning.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>

namespace velmora::testing {

// Another X client that owns the clipboard offering one text as UTF8_STRING, and that stands still
// for `busy` before it says what it offers, as a program encoding its picture anew for another
// reader on the thread that serves the selection; without `busy` it never says (a hung program).
// Its text, once asked for, comes whole and at once.
class BusyX11Owner {
public:
    BusyX11Owner(const std::string& display, std::string text, std::optional<std::chrono::milliseconds> busy)
        : text_(std::move(text)), busy_(busy), owning_(display, "CLIPBOARD"), targets_(owning_.atom("TARGETS")),
          utf8_(owning_.atom("UTF8_STRING")) {
        owning_.serve([this](const XSelectionRequestEvent& request) { answer(request); });
    }

    ~BusyX11Owner() { owning_.stop(); }
    BusyX11Owner(const BusyX11Owner&) = delete;
    BusyX11Owner& operator=(const BusyX11Owner&) = delete;

    // The requests for its targets so far.
    int targetsAsked() const { return targetsAsked_; }

private:
    void answer(const XSelectionRequestEvent& request) {
        if (request.target == targets_) {
            ++targetsAsked_;
            if (!busy_) return;
            owning_.standStill(*busy_);
            const Atom atoms[] = {targets_, utf8_};
            XChangeProperty(owning_.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms), 2);
            owning_.reply(request, request.property);
        } else if (request.target == utf8_) {
            XChangeProperty(owning_.display, request.requestor, request.property, utf8_, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(text_.data()), static_cast<int>(text_.size()));
            owning_.reply(request, request.property);
        } else {
            owning_.reply(request, None);
        }
    }

    const std::string text_;
    const std::optional<std::chrono::milliseconds> busy_;
    X11SelectionOwning owning_;
    const Atom targets_;
    const Atom utf8_;
    std::atomic<int> targetsAsked_{0};
};

} // namespace velmora::testing
