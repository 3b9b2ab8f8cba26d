/*
 * Makes the sessions that carry WebDAV requests out through the network egress. A session turns a
 * request into a coroutine that requires a host in the URL, resolves it on the lookup executor,
 * pins the connection to the answers and hands the request to the egress.
 */
#include "app/sync/webdav/WebDAVSyncTransport.hpp"

#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/HostAddresses.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <algorithm>

namespace velmora {

namespace {

// One request of the program's WebDAV session: the host looked up on the
// lookup executor, the connection pinned to its answers, then the egress.
Task<HTTPExchange> webDAVEgressExchange(NetworkEgress* egress, Executor* lookupExecutor,
                                        WebDAVSyncTransport::HostResolver resolver, HTTPRequest request) {
    const auto url = UrlComponents::parse(request.url);
    if (!url || !url->host || url->host->empty()) throw NetworkEgressError(NetworkEgressError::Kind::refused);
    // The resolver may block, so the coroutine leaves the caller's executor before calling it.
    co_await resumeOn(*lookupExecutor);
    request.pinnedAddresses = resolver(*url->host);
    // A name without addresses counts as a failed connection, while a URL without a host was
    // refused above.
    if (request.pinnedAddresses.empty()) throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
    request.headers.push_back({"User-Agent", WebDAVSyncTransport::userAgent});
    request.idleTimeout = WebDAVSyncTransport::sessionTimeout;
    auto exchange = egress->perform(NetworkEgress::Surface::clipboardSync, std::move(request));
    co_return co_await std::move(exchange);
}

} // namespace

WebDAVSyncTransport::SessionFactory WebDAVSyncTransport::egressSessionFactory(NetworkEgress& egress,
                                                                              Executor& lookupExecutor,
                                                                              HostResolver resolver) {
    return [egress = &egress, lookupExecutor = &lookupExecutor, resolver = std::move(resolver)]() -> Session {
        // The session copies the resolver and both pointers, so it doesn't depend on the factory
        // that made it.
        return [egress, lookupExecutor, resolver](HTTPRequest request) {
            return webDAVEgressExchange(egress, lookupExecutor, resolver, std::move(request));
        };
    };
}

std::vector<std::string> WebDAVSyncTransport::systemResolve(const std::string& host) { return systemHostAddresses(host); }

} // namespace velmora
