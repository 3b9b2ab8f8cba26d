#include "app/sync/webdav/WebDAVSyncTransport.hpp"

#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>

namespace velmora {

namespace {

// One request of the program's WebDAV session: the host looked up on the
// lookup executor, the connection pinned to its answers, then the egress.
Task<HTTPExchange> webDAVEgressExchange(NetworkEgress* egress, Executor* lookupExecutor,
                                        WebDAVSyncTransport::HostResolver resolver, HTTPRequest request) {
    const auto url = UrlComponents::parse(request.url);
    if (!url || !url->host || url->host->empty()) throw NetworkEgressError(NetworkEgressError::Kind::refused);
    co_await resumeOn(*lookupExecutor);
    request.pinnedAddresses = resolver(*url->host);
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
        return [egress, lookupExecutor, resolver](HTTPRequest request) {
            return webDAVEgressExchange(egress, lookupExecutor, resolver, std::move(request));
        };
    };
}

std::vector<std::string> WebDAVSyncTransport::systemResolve(const std::string& host) {
    unsigned char literal[sizeof(in6_addr)];
    if (inet_pton(AF_INET, host.c_str(), literal) == 1 || inet_pton(AF_INET6, host.c_str(), literal) == 1) {
        return {host};
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* results = nullptr;
    std::vector<std::string> addresses;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &results) != 0 || results == nullptr) return addresses;
    for (addrinfo* entry = results; entry != nullptr; entry = entry->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* bytes = nullptr;
        if (entry->ai_family == AF_INET) {
            bytes = &reinterpret_cast<const sockaddr_in*>(entry->ai_addr)->sin_addr;
        } else if (entry->ai_family == AF_INET6) {
            bytes = &reinterpret_cast<const sockaddr_in6*>(entry->ai_addr)->sin6_addr;
        }
        if (bytes == nullptr || inet_ntop(entry->ai_family, bytes, text, sizeof text) == nullptr) continue;
        if (std::find(addresses.begin(), addresses.end(), text) == addresses.end()) addresses.emplace_back(text);
    }
    freeaddrinfo(results);
    return addresses;
}

} // namespace velmora
