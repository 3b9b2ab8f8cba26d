/*
 * Decides for each crash-report request whether it may leave, using one gate shared by the whole
 * process. setGate() installs or clears the gate, and upload() hands out send(), which asks
 * admit() for the gate's transport and throws Refused if there is none. Consent is asked again at
 * each request, so a withdrawal stops the next one even while a gate is set.
 */
#include "app/diagnostics/CrashReportGate.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/PinnedEgress.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <utility>

namespace velmora::CrashReportEgress {
namespace {

struct GateState {
    Mutex mutex;
    std::optional<Gate> gate GUARDED_BY(mutex);
    std::int64_t refusals GUARDED_BY(mutex) = 0;
};

GateState& gateState() {
    static GateState* state = new GateState();  // lives to the end of the process
    return *state;
}

// The gate's execute function when consent holds now, otherwise none (counted and logged).
std::optional<NetworkEgress::ExecuteFunction> admit() {
    GateState& state = gateState();
    std::optional<Gate> gate;
    {
        MutexLock lock(state.mutex);
        // The gate is copied so that its consent callback runs outside the lock and may itself use
        // this gate without deadlock.
        gate = state.gate;
    }
    // A gate with either function empty refuses the request, where calling an empty std::function
    // would throw.
    if (gate && gate->consentHolds && gate->execute && gate->consentHolds()) return gate->execute;
    std::int64_t count = 0;
    {
        MutexLock lock(state.mutex);
        count = ++state.refusals;
    }
    Logger("CrashReporting").info("Refused a crash-report request ({} this session): no report may leave now.", {pub(count)});
    return std::nullopt;
}

} // namespace

Refused::Refused() : NetworkEgressError(Kind::refused, "crash-report request refused: no report may leave now") {}

void setGate(std::optional<Gate> gate) {
    GateState& state = gateState();
    std::optional<Gate> previous;
    {
        MutexLock lock(state.mutex);
        previous = std::exchange(state.gate, std::move(gate));
    }
    // The previous gate's functions are released here, outside the lock.
}

bool hasGate() {
    GateState& state = gateState();
    MutexLock lock(state.mutex);
    return state.gate.has_value();
}

std::int64_t refusals() {
    GateState& state = gateState();
    MutexLock lock(state.mutex);
    return state.refusals;
}

Task<HTTPExchange> send(HTTPRequest request) {
    // The copy lives in this coroutine's frame until the upload ends. A transport that is a
    // coroutine lambda reads its captures from that copy, so clearing the gate midway does not
    // pull them away.
    std::optional<NetworkEgress::ExecuteFunction> execute = admit();
    if (!execute) throw Refused();
    auto exchange = (*execute)(std::move(request));
    co_return co_await std::move(exchange);
}

NetworkEgress::ExecuteFunction upload() { return &send; }

NetworkEgress::ExecuteFunction sanctionedExecute(NetworkEgress& egress, Executor& lookup, HostResolver resolver) {
    return pinnedEgressExecute(egress, NetworkEgress::Surface::crashReports, &lookup, std::move(resolver));
}

} // namespace velmora::CrashReportEgress
