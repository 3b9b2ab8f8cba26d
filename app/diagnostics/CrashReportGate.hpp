#pragma once

#include "platform/net/NetworkEgress.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class Executor;

// The one road out for crash-report bytes. The crash reporter is given `upload()` and no
// other way to send; each request it makes is admitted only while a gate is installed and
// that gate's consent check holds at that moment, and then performed by the gate's execute
// function (in the program, `sanctionedExecute`: NetworkEgress on the crashReports surface).
// Otherwise it fails at once with Refused, which is counted and logged. The controller
// installs and clears the gate; any thread may send while it does.
namespace CrashReportEgress {

struct Gate {
    // Asked once per request, outside any lock, from any thread.
    std::function<bool()> consentHolds;
    NetworkEgress::ExecuteFunction execute;
};

// What every refused request fails with: an egress refusal, so a caller that answers
// egress failures answers this one too.
class Refused : public NetworkEgressError {
public:
    Refused();
};

// Replaces the process's gate; nullopt clears it. A request already admitted runs to its end.
void setGate(std::optional<Gate> gate);
bool hasGate();
// Refusals since the process started; never reset.
std::int64_t refusals();

// Admits the request or throws Refused. The reporter's only upload function.
Task<HTTPExchange> send(HTTPRequest request);
NetworkEgress::ExecuteFunction upload();

// The controller's transport: the request's host resolved on `lookup` and pinned, then
// performed by `egress` on the crashReports surface. A URL without a host is refused; a
// host with no address fails as connectionFailed. Both must outlive its use.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;
NetworkEgress::ExecuteFunction sanctionedExecute(NetworkEgress& egress, Executor& lookup, HostResolver resolver = {});

} // namespace CrashReportEgress

} // namespace velmora
