#pragma once

#include <functional>
#include <optional>
#include <string>

namespace velmora {

// The application in front: what capture records as a copy's source.
// `bundleID` is the application's identity on this desktop: its desktop-entry
// id ("firefox", "org.keepassxc.KeePassXC") when it can be resolved, else its
// lower-cased WM_CLASS. `name` is the entry's name, else the WM_CLASS class.
struct ActiveApplication {
    std::optional<std::string> name;
    std::optional<std::string> bundleID;
    std::optional<int> pid;

    bool operator==(const ActiveApplication&) const = default;
};

// Asks the desktop which application is in front, and reports activations.
class ActiveApplicationProbe {
public:
    using ActivationHandler = std::function<void(const std::optional<ActiveApplication>&)>;

    virtual ~ActiveApplicationProbe() = default;

    // Nothing when no application is in front (or the desktop does not say).
    virtual std::optional<ActiveApplication> frontmostApplication() const = 0;
    // Calls `handler` after each change of the front application, on a thread
    // of the probe's own; the caller hops to its own executor. Replaces an
    // earlier handler; an empty handler stops the reports.
    virtual void setActivationHandler(ActivationHandler handler) = 0;
};

} // namespace velmora
