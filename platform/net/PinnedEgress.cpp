/*
 * Turns a request into a pinned one in a fixed order: parse the URL, move to the lookup executor,
 * resolve the host, then hand over to the egress.
 */
#include "platform/net/PinnedEgress.hpp"

#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/HostAddresses.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <utility>

namespace velmora {

NetworkEgress::ExecuteFunction pinnedEgressExecute(NetworkEgress& egress, NetworkEgress::Surface surface,
                                                   Executor* lookup, HostResolver resolver) {
    if (!resolver) resolver = [](const std::string& host) { return systemHostAddresses(host); };
    return [&egress, surface, lookup, resolver = std::move(resolver)](HTTPRequest request) -> Task<HTTPExchange> {
        const auto url = UrlComponents::parse(request.url);
        if (!url || !url->host || url->host->empty()) throw NetworkEgressError(NetworkEgressError::Kind::refused);
        // The captures live in the function object, not the coroutine frame, so that object must
        // outlive every task it starts.
        if (lookup) co_await resumeOn(*lookup);
        // Overwrites any pins the caller had set.
        request.pinnedAddresses = resolver(*url->host);
        if (request.pinnedAddresses.empty()) throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
        auto exchange = egress.perform(surface, std::move(request));
        co_return co_await std::move(exchange);
    };
}

} // namespace velmora
