#include "app/sync/SyncFailureText.hpp"

#include "app/sync/MultipeerReachedPass.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/net/NetworkEgress.hpp"

namespace velmora {

namespace {

bool failureTextIsWebDAV(SyncFailureText::Counterpart counterpart) {
    return counterpart == SyncFailureText::Counterpart::webDAVServer ||
           counterpart == SyncFailureText::Counterpart::webDAVServerWithToken;
}

// What follows a failure the pass will retry by itself; the WebDAV screen
// retries nothing, so it says what the user can do.
std::string failureTextRetry(SyncFailureText::Counterpart counterpart, const char* webDAVAdvice) {
    return failureTextIsWebDAV(counterpart) ? std::string(webDAVAdvice) : std::string("Velmora will try again.");
}

std::string failureTextNetwork(const NetworkEgressError& error, SyncFailureText::Counterpart counterpart) {
    using Counterpart = SyncFailureText::Counterpart;
    using Kind = NetworkEgressError::Kind;
    const bool webDAV = failureTextIsWebDAV(counterpart);
    const std::string other = counterpart == Counterpart::accountService    ? "the account service"
                              : counterpart == Counterpart::nearbyComputers ? "your other computers"
                                                                            : "the server";
    switch (error.kind()) {
    case Kind::connectionFailed:
        if (webDAV) return "Can't reach the server at this address. Check the address and that the server is running.";
        return "Can't reach " + other + ". Velmora will try again.";
    case Kind::timedOut:
        return "No answer from " + other + " in time. " + failureTextRetry(counterpart, "Try again in a moment.");
    case Kind::responseTooLarge:
        return "The answer from " + other + " was larger than Velmora accepts. " +
               failureTextRetry(counterpart, "Check that the address names the right folder.");
    case Kind::refused:
        return webDAV ? "Velmora doesn't connect to this address. Use an https:// address of your server."
                      : "Velmora didn't connect, because the address of " + other + " isn't one it may use.";
    case Kind::transferFailed:
        break;
    }
    return "The connection to " + other + " broke off. " + failureTextRetry(counterpart, "Try again in a moment.");
}

std::string failureTextTransport(const SyncTransportError& error, SyncFailureText::Counterpart counterpart) {
    using Case = SyncTransportError::Case;
    if (failureTextIsWebDAV(counterpart)) {
        // There is no session on a WebDAV server, only what was typed.
        if (error.errorCase() == Case::authenticationFailed) {
            return counterpart == SyncFailureText::Counterpart::webDAVServerWithToken
                       ? "The server didn't accept this bearer token. Check it, then test again."
                       : "The server didn't accept this user name and app password. Check both, then test again.";
        }
        if (error.errorCase() == Case::rejected && error.statusCode() == 404) {
            return SyncFailureText::missingWebDAVFolder({});
        }
        return error.what();
    }
    // A server that is down or failing is tried again by the next pass; a refusal is not.
    const bool serverFault = error.errorCase() == Case::unreachable ||
                             (error.errorCase() == Case::rejected && error.statusCode() >= 500);
    if (serverFault) {
        // The server's own words may end without a stop ("… (HTTP 503). busy").
        std::string text = error.what();
        if (!text.empty() && text.back() != '.' && text.back() != '!' && text.back() != '?') text += '.';
        return text + " " + failureTextRetry(counterpart, "");
    }
    return error.what();
}

} // namespace

namespace SyncFailureText {

Counterpart counterpartFor(SyncBackend backend) {
    return backend == SyncBackend::multipeer ? Counterpart::nearbyComputers : Counterpart::accountService;
}

std::string sentence(const std::exception& error, Counterpart counterpart) {
    if (const auto* network = dynamic_cast<const NetworkEgressError*>(&error)) {
        return failureTextNetwork(*network, counterpart);
    }
    if (const auto* transport = dynamic_cast<const SyncTransportError*>(&error)) {
        return failureTextTransport(*transport, counterpart);
    }
    // The account's errors are written for the account screens already, and a pass that reached
    // none of the paired computers says so itself.
    if (dynamic_cast<const AccountAuthError*>(&error)) return error.what();
    if (dynamic_cast<const MultipeerNoPeerReachedError*>(&error)) return error.what();
    if (failureTextIsWebDAV(counterpart)) return "Something unexpected went wrong. Try again in a moment.";
    return "Sync stopped because of an unexpected problem. Velmora will try again.";
}

std::string sentence(const std::exception_ptr& error, Counterpart counterpart) {
    try {
        if (error) std::rethrow_exception(error);
    } catch (const std::exception& thrown) {
        return sentence(thrown, counterpart);
    } catch (...) {
        // Not a standard exception: the general sentence of the counterpart.
        return sentence(std::runtime_error("unknown"), counterpart);
    }
    return sentence(std::runtime_error("unknown"), counterpart);
}

std::string missingWebDAVFolder(const std::string& folder) {
    const std::string named = folder.empty() ? "The folder in this address" : "The folder \u201C" + folder + "\u201D";
    return named + " doesn't exist on the server. Create it there (in the server's web page or a file manager), "
                   "then test again.";
}

} // namespace SyncFailureText

} // namespace velmora
