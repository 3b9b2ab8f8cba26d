#pragma once

#include "app/shell/paste/PasteKeystrokePoster.hpp"
#include "app/shell/paste/PasteTargetWindows.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora::testing {

// Records the key events it is asked to post; refuses from a chosen event on.
class RecordingKeystrokePoster final : public PasteKeystrokePoster {
public:
    bool post(const PasteKeyEvent& event) override {
        if (refuseFrom && attempts >= *refuseFrom) {
            ++attempts;
            return false;
        }
        ++attempts;
        posted.push_back(event);
        return true;
    }

    std::vector<PasteKeyEvent> posted;
    int attempts = 0;
    // The index of the first event that fails (0: every event).
    std::optional<int> refuseFrom;
};

// The desktop's windows as a test sets them: which is in front, which still
// exist, and what was asked to come forward. An activation takes effect only
// when the test says so.
class FakeTargetWindows final : public PasteTargetWindows {
public:
    std::optional<PasteTargetWindow> activeWindow() override {
        ++frontReads;
        return front;
    }
    bool isAlive(const PasteTargetWindow& window) override {
        for (auto id : closed) {
            if (id == window.windowID) return false;
        }
        return true;
    }
    bool isPutAway(const PasteTargetWindow& window) override {
        for (auto id : putAway) {
            if (id == window.windowID) return true;
        }
        return false;
    }
    bool activate(const PasteTargetWindow& window) override {
        activations.push_back(window.windowID);
        return activationSent;
    }

    static PasteTargetWindow window(std::uint64_t id, const std::string& bundleID, int pid,
                                    const std::string& className = "Editor") {
        return {id, bundleID, className, bundleID, pid};
    }

    std::optional<PasteTargetWindow> front;
    std::vector<std::uint64_t> closed;
    // Windows minimised since they were read.
    std::vector<std::uint64_t> putAway;
    std::vector<std::uint64_t> activations;
    bool activationSent = true;
    int frontReads = 0;
};

} // namespace velmora::testing
