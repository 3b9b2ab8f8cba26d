/*
 * Wraps an execute function so that a request is performed only with public addresses pinned to
 * it. The surface-specific entry points share one helper, which adds the wrapper unless a test
 * route is set. Each call of the wrapped function starts a coroutine that checks the URL, moves to
 * the lookup executor, filters the host's addresses and hands the request on.
 */
#include "platform/net/AccountEgress.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/PublicAddress.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <utility>

namespace velmora {

namespace {

const Logger& accountEgressLogger() {
    static const Logger logger("AccountEgress");
    return logger;
}

bool accountEgressIsLiteral(const std::string& host) {
    // Sized for IPv6, the larger of the two forms, so either parse fits; the parsed bytes are not
    // used.
    unsigned char bytes[sizeof(in6_addr)];
    return inet_pton(AF_INET, host.c_str(), bytes) == 1 || inet_pton(AF_INET6, host.c_str(), bytes) == 1;
}

// The host's public addresses, or the refusal. Never names the host in the log.
std::vector<std::string> accountEgressPublicAddresses(const std::string& host, const HostResolver& resolver) {
    // A literal is judged as written, without calling the resolver.
    if (accountEgressIsLiteral(host)) {
        if (isPublicAddress(host)) return {host};
        accountEgressLogger().error("Account request refused: its address is not a public one");
        throw NetworkEgressError(NetworkEgressError::Kind::refused);
    }
    std::vector<std::string> addresses = resolver(host);
    if (addresses.empty()) throw NetworkEgressError(NetworkEgressError::Kind::connectionFailed);
    const std::size_t resolved = addresses.size();
    // A mixed answer is narrowed, not refused: of one private and two public addresses, the two
    // public ones stay, in the resolver's order.
    std::erase_if(addresses, [](const std::string& address) { return !isPublicAddress(address); });
    if (addresses.empty()) {
        accountEgressLogger().error("Account request refused: none of the {} addresses of its host is public",
                                    {pub(resolved)});
        throw NetworkEgressError(NetworkEgressError::Kind::refused);
    }
    return addresses;
}

// One request: the coroutine holds its own copies, so it does not depend on the
// execute function that started it staying alive.
Task<HTTPExchange> accountEgressSend(NetworkEgress::ExecuteFunction perform, Executor& lookup, HostResolver resolver,
                                     HTTPRequest request) {
    const auto url = UrlComponents::parse(request.url);
    const auto host = url ? url->normalizedHost() : std::nullopt;
    if (!host || host->empty()) throw NetworkEgressError(NetworkEgressError::Kind::refused);
    // A request already cancelled ends here, before any lookup.
    request.cancellation.throwIfCancelled();
    // The resolver is a plain call that holds its thread until it returns, so the move to `lookup`
    // has to come first.
    co_await resumeOn(lookup);
    // Replaces any addresses the caller had pinned.
    request.pinnedAddresses = accountEgressPublicAddresses(*host, resolver);
    auto exchange = perform(std::move(request));
    co_return co_await std::move(exchange);
}

} // namespace

NetworkEgress::ExecuteFunction publicAddressesOnly(NetworkEgress::ExecuteFunction perform, Executor& lookup,
                                                   HostResolver resolver) {
    // Filled in once here, because calling an empty std::function throws.
    if (!resolver) resolver = [](const std::string& host) { return systemHostAddresses(host); };
    return [perform = std::move(perform), &lookup, resolver = std::move(resolver)](HTTPRequest request) {
        // `perform` and `resolver` are copied for each request, so the returned function can be
        // called repeatedly.
        return accountEgressSend(perform, lookup, resolver, std::move(request));
    };
}

namespace {

NetworkEgress::ExecuteFunction publicOnlyOnSurface(NetworkEgress& egress, Executor& lookup, HostResolver resolver,
                                                   NetworkEgress::Surface surface) {
    // Asked when the function is built, not per request: a function already handed out keeps the
    // choice made here.
    if (egress.hasTestRoute()) return egress.execute(surface);
    return publicAddressesOnly(egress.execute(surface), lookup, std::move(resolver));
}

} // namespace

NetworkEgress::ExecuteFunction accountEgressExecute(NetworkEgress& egress, Executor& lookup, HostResolver resolver) {
    return publicOnlyOnSurface(egress, lookup, std::move(resolver), NetworkEgress::Surface::accountIdentity);
}

NetworkEgress::ExecuteFunction accountSyncEgressExecute(NetworkEgress& egress, Executor& lookup,
                                                        HostResolver resolver) {
    return publicOnlyOnSurface(egress, lookup, std::move(resolver), NetworkEgress::Surface::clipboardSync);
}

} // namespace velmora
