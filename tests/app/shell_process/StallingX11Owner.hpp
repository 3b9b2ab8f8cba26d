#pragma once

#include "tests/app/shell_process/X11SelectionOwning.hpp"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace velmora::testing {

// Another X client that owns a selection (the clipboard unless told otherwise) offering `target`,
// answers TARGETS at once and holds every request for its data unanswered, as a program hung in
// its encoder. It notes the property each request names, which tells whose connection asked.
class StallingX11Owner {
public:
    StallingX11Owner(const std::string& display, const std::string& target,
                     const std::string& selection = "CLIPBOARD")
        : owning_(display, selection), targets_(owning_.atom("TARGETS")), target_(owning_.atom(target.c_str())) {
        owning_.serve([this](const XSelectionRequestEvent& request) { answer(request); });
    }

    ~StallingX11Owner() { owning_.stop(); }
    StallingX11Owner(const StallingX11Owner&) = delete;
    StallingX11Owner& operator=(const StallingX11Owner&) = delete;

    // The requests for its data held so far.
    int held() const { return heldCount_; }
    // The property named by each request so far (TARGETS and data alike), in the order they came.
    std::vector<std::string> requestProperties() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return properties_;
    }

private:
    void answer(const XSelectionRequestEvent& request) {
        note(request.property);
        if (request.target == targets_) {
            const Atom atoms[] = {targets_, target_};
            XChangeProperty(owning_.display, request.requestor, request.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(atoms), 2);
            owning_.reply(request, request.property);
        } else if (request.target == target_) {
            ++heldCount_;
        } else {
            owning_.reply(request, None);
        }
    }

    void note(Atom property) {
        std::string name = "None";
        if (property != None) {
            char* atomName = XGetAtomName(owning_.display, property);
            if (atomName != nullptr) {
                name = atomName;
                XFree(atomName);
            }
        }
        const std::lock_guard<std::mutex> lock(mutex_);
        properties_.push_back(std::move(name));
    }

    X11SelectionOwning owning_;
    const Atom targets_;
    const Atom target_;
    std::atomic<int> heldCount_{0};
    mutable std::mutex mutex_;
    std::vector<std::string> properties_;
};

} // namespace velmora::testing
