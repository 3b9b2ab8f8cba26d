/*
 * Pins the exact wording that SyncFailureText gives for a failed sync pass. The first test hands
 * sentence() an exception pointer together with a Counterpart and compares the whole string, so
 * one error can read differently for the account service, for nearby computers and for a WebDAV
 * server. The second test covers the way from a SyncBackend to its Counterpart and the separate
 * sentence for a missing WebDAV folder. No network is involved: the errors are built in place and
 * handed over as pointers.
 */
#include "app/sync/SyncFailureText.hpp"
#include "app/sync/MultipeerReachedPass.hpp"
#include "core/account/AccountAuthError.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace velmora {
namespace {

using Counterpart = SyncFailureText::Counterpart;
using Kind = NetworkEgressError::Kind;

// What a person reads of each failure: never the error's own name, and only
// "Velmora will try again" where a pass really retries by itself.
TEST(SyncFailureTextTest, EveryFailureReadsAsASentenceForWhomItConcerns) {
    // The error is held as an exception_ptr, so a row can carry a thrown value of whatever type,
    // even the plain int 42 of the last row, which is no std::exception and has no what() to read.
    struct Case {
        std::exception_ptr error;
        Counterpart counterpart;
        std::string sentence;
    };
    // Builds the pointer without a throw. Rows that share a Kind then differ in the counterpart
    // alone: connectionFailed appears three times, with three different sentences.
    const auto egress = [](Kind kind) { return std::make_exception_ptr(NetworkEgressError(kind)); };
    // The counterpart chooses the ending as well as the noun: timedOut ends in "Velmora will try
    // again." for the account service, but in "Try again in a moment." for a WebDAV server. The
    // HTTP status counts too: for the account service a rejected 404 promises no retry, while a
    // rejected 502 does.
    const std::vector<Case> cases{
        {egress(Kind::connectionFailed), Counterpart::accountService,
         "Can't reach the account service. Velmora will try again."},
        {egress(Kind::timedOut), Counterpart::accountService,
         "No answer from the account service in time. Velmora will try again."},
        {egress(Kind::transferFailed), Counterpart::accountService,
         "The connection to the account service broke off. Velmora will try again."},
        {egress(Kind::connectionFailed), Counterpart::nearbyComputers,
         "Can't reach your other computers. Velmora will try again."},
        {egress(Kind::connectionFailed), Counterpart::webDAVServer,
         "Can't reach the server at this address. Check the address and that the server is running."},
        {egress(Kind::timedOut), Counterpart::webDAVServer,
         "No answer from the server in time. Try again in a moment."},
        {egress(Kind::refused), Counterpart::webDAVServer,
         "Velmora doesn't connect to this address. Use an https:// address of your server."},
        {std::make_exception_ptr(TracerChangedTheRequest()), Counterpart::accountService,
         "Velmora didn't connect, because the address of the account service isn't one it may use."},
        // The account has a session that can expire; a WebDAV server has only what was typed.
        {std::make_exception_ptr(SyncTransportError::authenticationFailed()), Counterpart::accountService,
         "Not signed in \u2014 your session has expired. Sign in again to sync."},
        {std::make_exception_ptr(SyncTransportError::authenticationFailed()), Counterpart::webDAVServer,
         "The server didn't accept this user name and app password. Check both, then test again."},
        {std::make_exception_ptr(SyncTransportError::authenticationFailed()), Counterpart::webDAVServerWithToken,
         "The server didn't accept this bearer token. Check it, then test again."},
        {std::make_exception_ptr(SyncTransportError::rejected(404, "")), Counterpart::webDAVServer,
         "The folder in this address doesn't exist on the server. Create it there (in the server's web page or a "
         "file manager), then test again."},
        {std::make_exception_ptr(SyncTransportError::rejected(404, "")), Counterpart::accountService,
         "Server rejected the request (HTTP 404)."},
        {std::make_exception_ptr(SyncTransportError::unreachable("HTTP 503")), Counterpart::webDAVServer,
         "The sync server is unavailable (HTTP 503)."},
        // The account service failing is tried again by the next pass, and says so.
        {std::make_exception_ptr(SyncTransportError::unreachable("HTTP 500")), Counterpart::accountService,
         "The sync server is unavailable (HTTP 500). Velmora will try again."},
        {std::make_exception_ptr(SyncTransportError::rejected(502, "")), Counterpart::accountService,
         "Server rejected the request (HTTP 502). Velmora will try again."},
        {std::make_exception_ptr(AccountAuthError::notSignedIn()), Counterpart::accountService,
         AccountAuthError::notSignedIn().what()},
        // The paired computers are off or out of reach: not an unexpected problem.
        {std::make_exception_ptr(MultipeerNoPeerReachedError()), Counterpart::nearbyComputers,
         "No paired computer could be reached. Velmora will try again when one is nearby with sync on."},
        // Whatever else is thrown keeps its text for the log only.
        {std::make_exception_ptr(std::out_of_range("map::at")), Counterpart::accountService,
         "Sync stopped because of an unexpected problem. Velmora will try again."},
        {std::make_exception_ptr(42), Counterpart::webDAVServer,
         "Something unexpected went wrong. Try again in a moment."},
    };
    for (const auto& c : cases) {
        // A mismatch does not stop the loop, since EXPECT lets the remaining rows run.
        const std::string shown = SyncFailureText::sentence(c.error, c.counterpart);
        EXPECT_EQ(shown, c.sentence);
        // These two checks look at the actual text, independently of the expected one. The search
        // is case-sensitive: it catches a type name such as NetworkEgressError, but would let the
        // ordinary word "error" pass.
        EXPECT_EQ(shown.find("Error"), std::string::npos) << shown;
        EXPECT_EQ(shown.find("connectionFailed"), std::string::npos) << shown;
    }
}

TEST(SyncFailureTextTest, TheBackendDecidesWhomAPassTalksTo) {
    EXPECT_EQ(SyncFailureText::counterpartFor(SyncBackend::account), Counterpart::accountService);
    EXPECT_EQ(SyncFailureText::counterpartFor(SyncBackend::multipeer), Counterpart::nearbyComputers);
    // The path goes into the sentence as given, with its trailing slash, between curly quotes.
    // Apart from naming the folder, the advice is the same as for a rejected 404 from a WebDAV
    // server above.
    EXPECT_EQ(SyncFailureText::missingWebDAVFolder("/dav/Velmora/"),
              "The folder \u201C/dav/Velmora/\u201D doesn't exist on the server. Create it there (in the server's web "
              "page or a file manager), then test again.");
}

} // namespace
} // namespace velmora
