#pragma once

#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <string>
#include <vector>

namespace velmora {

class Executor;

// Gives a host's addresses as numeric text; empty when it has none.
using HostResolver = std::function<std::vector<std::string>(const std::string& host)>;

// An execute function that performs each request on `surface` with the addresses of its URL's
// host pinned, so the connection goes where the lookup said and nowhere else. The host is
// resolved with `resolver` (the system resolver when empty) on `lookup`, or where the caller
// runs when `lookup` is null (a caller on a queue of its own). A URL without a host is refused;
// a host without an address fails as connectionFailed. `egress` and `lookup` must outlive it.
NetworkEgress::ExecuteFunction pinnedEgressExecute(NetworkEgress& egress, NetworkEgress::Surface surface,
                                                   Executor* lookup, HostResolver resolver = {});

} // namespace velmora
