#pragma once

#include "app/sync/peer/MultipeerLinkMC.hpp"
#include "platform/runtime/Task.hpp"

#include <chrono>
#include <functional>
#include <string>

namespace velmora {

class Clock;
class Executor;

// Checks inside one process that sync with nearby computers works here: two
// real nearby links start side by side, find each other through this run's
// discovery, become verified peers of each other (both are handed the same
// fresh frame key in memory, as if they had just paired; no pairing handshake
// runs) and one blob travels from one peer transport to the other with its
// bytes unchanged. Nothing is written to the keychain or the settings.
class MultipeerLoopbackSelfTest {
public:
    struct Outcome {
        bool success{};
        std::string detail{};
        // Seconds from the start of the run to the outcome.
        double elapsed{};
        bool operator==(const Outcome&) const = default;
    };

    struct Environment {
        // Times the waits and runs the transports' work.
        Executor* executor{nullptr};
        const Clock* clock{nullptr};
        // How each of the two links finds the other (called once per link).
        std::function<MultipeerLinkMCNetwork()> network{};
        // How long the receiving side waits for the blob.
        std::chrono::milliseconds receiveWait{std::chrono::seconds(15)};
    };

    static constexpr const char* successDetail = "discover → connect → authenticated frame round-trip OK (bytes intact)";

    // Runs once and never throws. `timeoutSeconds` bounds the wait for the two
    // peers to verify each other; zero or less checks them once.
    static Task<Outcome> run(double timeoutSeconds, Environment environment);
};

} // namespace velmora
