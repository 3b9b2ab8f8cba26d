#pragma once

#include "app/sync/webdav/WebDAVSyncTransport.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class Clock;
class Executor;
class WebDAVTrustStore;

// The model of the WebDAV settings screen, shown only when ENABLE_WEBDAV is
// "1": what the user types (a collection address, a user name, an app
// password or bearer token), "Test connection" (a ping), "Sync now" (a pull
// that is counted and dropped: nothing is pushed, deleted or applied) and the
// prompt that pins a server certificate the system does not trust. Failures
// are put into words by SyncFailureText; the transport logs their own text.
//
// Nothing typed here is stored: address, user name and secret live in memory
// for the life of the model. Only pinned fingerprints outlive it, in the
// trust store. Every outcome is a status text; nothing is thrown or logged here.
//
// Bound to the main executor: call and read it there; testConnection() and
// syncNow() come back to it after each wait on the network. The screen keeps
// a test and a sync from overlapping by disabling its buttons while
// isWorking() is true.
class WebDAVSettingsModel {
public:
    struct TrustChallenge {
        // New for every challenge, so the same certificate prompts again.
        std::string id{};
        // The collection address's host as written; empty when it has none.
        std::string host{};
        // The leaf's SHA-256, 64 lower-case hex digits.
        std::string fingerprint{};
        bool operator==(const TrustChallenge&) const = default;
    };

    // What the screen does, said on it: it tests a server and reads it, and
    // the history does not sync over WebDAV.
    static constexpr const char* purposeText =
        "This screen checks a WebDAV server. \u201CTest connection\u201D reaches the folder in the address; "
        "\u201CSync now\u201D reads the items stored there and counts them. Nothing is sent to the server or "
        "changed on it, and your clipboard history doesn't sync over WebDAV.";
    // Follows the count of a "Sync now".
    static constexpr const char* readOnlyNote = "Read only: nothing was sent, and your history is unchanged.";

    // `sessionFactory` makes each new transport's session (the egress's in the
    // program). Everything given must outlive the model.
    WebDAVSettingsModel(WebDAVTrustStore& trustStore, WebDAVSyncTransport::SessionFactory sessionFactory,
                        Executor& main, const Clock& clock);

    const std::string& serverURL() const { return serverURL_; }
    const std::string& username() const { return username_; }
    const std::string& secret() const { return secret_; }
    bool usesBearerToken() const { return usesBearerToken_; }
    const std::optional<Date>& lastSyncDate() const { return lastSyncDate_; }
    int conflictCount() const { return conflictCount_; }
    const std::string& statusMessage() const { return statusMessage_; }
    bool isWorking() const { return isWorking_; }
    const std::optional<TrustChallenge>& pendingTrustChallenge() const { return pendingTrustChallenge_; }

    void setServerURL(std::string value);
    void setUsername(std::string value);
    void setSecret(std::string value);
    void setUsesBearerToken(bool value);

    // Checks the typed settings, pings the server with a new transport (kept
    // for "Sync now" whatever the outcome) and, when the server's certificate
    // was refused and is not pinned, raises a trust challenge. The status is
    // empty while the ping runs; its answer is shown only when no later test
    // began meanwhile and the fields still hold what was tested.
    Task<void> testConnection();
    // Pulls the collection through the transport of the last test and counts
    // the distinct blobs and their conflicts.
    Task<void> syncNow();
    // Pins the pending challenge's fingerprint for its host. No test follows.
    void acceptPendingCertificate();
    // Drops the pending challenge; nothing is stored.
    void rejectPendingCertificate();
    // The prompt went away without either button: the challenge is dropped
    // and the status text stays.
    void dismissPendingCertificate();

    // The address and user-name check: an https address (scheme in any
    // case) as typed, untrimmed, and a user name that is not empty.
    std::optional<WebDAVConfig> buildConfig() const;

    // Bumped after every change of what the screen shows.
    Published<std::uint64_t> changes{0};

private:
    // What a test was started with; its answer is shown only while the fields still hold it.
    struct TestedFields {
        std::string serverURL;
        std::string username;
        std::string secret;
        bool usesBearerToken = false;
        bool operator==(const TestedFields&) const = default;
    };

    void changed();

    WebDAVTrustStore& trustStore_;
    WebDAVSyncTransport::SessionFactory sessionFactory_;
    Executor& main_;
    const Clock& clock_;

    std::string serverURL_;
    std::string username_;
    std::string secret_;
    bool usesBearerToken_ = false;
    std::optional<Date> lastSyncDate_;
    int conflictCount_ = 0;
    std::string statusMessage_;
    bool isWorking_ = false;
    std::optional<TrustChallenge> pendingTrustChallenge_;
    std::shared_ptr<WebDAVSyncTransport> transport_;
    std::uint64_t testsStarted_ = 0;
};

} // namespace velmora
