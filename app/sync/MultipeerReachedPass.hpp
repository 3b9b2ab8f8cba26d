#pragma once

#include "core/sync/SyncRunning.hpp"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {

// A pass with nearby computers that reached none of them: nothing could be sent or taken, so the
// pass is not a success. Its text is for the user; the pass is tried again.
class MultipeerNoPeerReachedError : public std::runtime_error {
public:
    static constexpr const char* text =
        "No paired computer could be reached. Velmora will try again when one is nearby with sync on.";
    MultipeerNoPeerReachedError() : std::runtime_error(text) {}
    // The same with the reason the link knows, in words for the user.
    explicit MultipeerNoPeerReachedError(const std::string& why) : std::runtime_error(why) {}

    // The paired computers that refused this one because they forgot it.
    static std::string refusedText(const std::vector<std::string>& peers);
    // Nearby discovery cannot work here: the Avahi daemon does not answer.
    static constexpr const char* discoveryUnavailableText =
        "No paired computer could be reached: nearby computers are found through Avahi, which is not running on "
        "this computer. On Debian or Ubuntu, install the avahi-daemon package and start it with "
        "\u201Csudo systemctl enable --now avahi-daemon\u201D. Velmora will try again.";
};

// Runs a pass of the nearby-computers engine and reports it as a success only when a paired
// computer was connected at its start or at its end; otherwise the pass's work stands (what had
// arrived earlier is applied, deletions stay owed) and MultipeerNoPeerReachedError is thrown, in
// the words `whyUnreached` gives when it knows why.
class MultipeerReachedPass final : public SyncRunning {
public:
    using PeersReached = std::function<bool()>;
    using WhyUnreached = std::function<std::optional<std::string>()>;

    // Throws std::invalid_argument without an engine or a way to ask the link.
    MultipeerReachedPass(std::unique_ptr<SyncRunning> engine, PeersReached peersReached,
                         WhyUnreached whyUnreached = {});

    Task<SyncOutcome> sync() override;

private:
    std::unique_ptr<SyncRunning> engine_;
    PeersReached peersReached_;
    WhyUnreached whyUnreached_;
};

} // namespace velmora
