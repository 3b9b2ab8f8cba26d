#pragma once

#include "core/sync/SyncRunning.hpp"

#include <functional>
#include <memory>
#include <stdexcept>

namespace velmora {

// A pass with nearby computers that reached none of them: nothing could be sent or taken, so the
// pass is not a success. Its text is for the user; the pass is tried again.
class MultipeerNoPeerReachedError : public std::runtime_error {
public:
    static constexpr const char* text =
        "No paired computer could be reached. Velmora will try again when one is nearby with sync on.";
    MultipeerNoPeerReachedError() : std::runtime_error(text) {}
};

// Runs a pass of the nearby-computers engine and reports it as a success only when a paired
// computer was connected at its start or at its end; otherwise the pass's work stands (what had
// arrived earlier is applied, deletions stay owed) and MultipeerNoPeerReachedError is thrown.
class MultipeerReachedPass final : public SyncRunning {
public:
    using PeersReached = std::function<bool()>;

    // Throws std::invalid_argument without an engine or a way to ask the link.
    MultipeerReachedPass(std::unique_ptr<SyncRunning> engine, PeersReached peersReached);

    Task<SyncOutcome> sync() override;

private:
    std::unique_ptr<SyncRunning> engine_;
    PeersReached peersReached_;
};

} // namespace velmora
