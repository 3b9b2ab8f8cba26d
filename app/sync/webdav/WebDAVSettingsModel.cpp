/*
 * Holds the settings the user types and runs the connection test and the sync. Setters and
 * outcomes end in changed(), which raises the counter that the screen listens to. testConnection()
 * builds a config from the fields, keeps the transport it made and pings through it; syncNow()
 * pulls through that same transport, so a test must have been started before. Both tasks return to
 * the main executor after waiting and before they touch members again. An untrusted certificate
 * met by a failed ping becomes a pending challenge, which accepting, rejecting or dismissing
 * clears.
 */
#include "app/sync/webdav/WebDAVSettingsModel.hpp"

#include "app/sync/SyncFailureText.hpp"
#include "app/sync/webdav/WebDAVTrustStore.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "core/sync/SyncConflictResolver.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <cmath>

namespace velmora {

namespace {

// The collection's path as the user reads it ("/remote.php/dav/files/ann/Velmora/").
std::string settingsFolderPath(const WebDAVConfig& config) {
    const auto url = UrlComponents::parse(config.collectionURL());
    if (!url) return {};
    // "/My%20Files/" reads as "/My Files/". A path that cannot be decoded is shown in its encoded
    // form.
    return UrlComponents::percentDecode(url->path).value_or(url->path);
}

// The words for a failure of a call to the server of `config`.
std::string settingsFailureText(const std::exception_ptr& failure, const WebDAVConfig& config) {
    // An exception_ptr can be examined only by throwing it again. A 404 rejection gets the
    // missing-folder text; other failures, and a null pointer, go on to the general sentence.
    try {
        if (failure) std::rethrow_exception(failure);
    } catch (const SyncTransportError& error) {
        if (error.errorCase() == SyncTransportError::Case::rejected && error.statusCode() == 404) {
            return SyncFailureText::missingWebDAVFolder(settingsFolderPath(config));
        }
    } catch (...) {
        // Any other failure: the sentence below, which classifies it again.
    }
    return SyncFailureText::sentence(failure, config.usesBearerToken
                                                  ? SyncFailureText::Counterpart::webDAVServerWithToken
                                                  : SyncFailureText::Counterpart::webDAVServer);
}

} // namespace

WebDAVSettingsModel::WebDAVSettingsModel(WebDAVTrustStore& trustStore,
                                         WebDAVSyncTransport::SessionFactory sessionFactory, Executor& main,
                                         const Clock& clock)
    : trustStore_(trustStore), sessionFactory_(std::move(sessionFactory)), main_(main), clock_(clock) {}

// The number has no meaning of its own; it differs from the previous one, which is enough to
// signal a change.
void WebDAVSettingsModel::changed() { changes.set(changes.get() + 1); }

void WebDAVSettingsModel::setServerURL(std::string value) {
    serverURL_ = std::move(value);
    changed();
}

void WebDAVSettingsModel::setUsername(std::string value) {
    username_ = std::move(value);
    changed();
}

void WebDAVSettingsModel::setSecret(std::string value) {
    secret_ = std::move(value);
    changed();
}

void WebDAVSettingsModel::setUsesBearerToken(bool value) {
    usesBearerToken_ = value;
    changed();
}

std::optional<WebDAVConfig> WebDAVSettingsModel::buildConfig() const {
    const auto url = UrlComponents::parse(serverURL_);
    if (!url || !url->scheme || url->lowercasedScheme() != "https") return std::nullopt;
    // The address must name a server, and never carries a password of its own.
    if (!url->host || url->host->empty() || url->user || url->password) return std::nullopt;
    if (username_.empty()) return std::nullopt;
    return WebDAVConfig{serverURL_, username_, usesBearerToken_, std::nullopt};
}

Task<void> WebDAVSettingsModel::testConnection() {
    const auto config = buildConfig();
    if (!config) {
        statusMessage_ = "Enter a valid https:// URL and username.";
        changed();
        co_return;
    }
    // The result shown is the last test's: it goes while this one runs, so that it is never read
    // as this server's.
    const TestedFields tested{serverURL_, username_, secret_, usesBearerToken_};
    // Serves as this test's ticket. If test 2 starts while test 1 waits, test 1 finds 2 here on
    // its return and leaves at once, without clearing the isWorking_ that now belongs to test 2.
    const std::uint64_t test = ++testsStarted_;
    statusMessage_.clear();
    isWorking_ = true;
    changed();
    auto transport = std::make_shared<WebDAVSyncTransport>(*config, WebDAVCredentials{secret_}, trustStore_,
                                                           sessionFactory_, clock_);
    // The local pointer stays as well, so this test reads its own ping's results even if a later
    // test replaces the member.
    transport_ = transport;

    SyncTransportHealth health;
    bool pinged = false;
    try {
        auto ping = transport->ping();
        health = co_await std::move(ping);
        pinged = true;
    } catch (const std::exception&) {
    }
    // Members are used again from here on, so the task first goes back to the main executor. It
    // does so outside the try block because co_await is not allowed in a catch handler.
    co_await resumeOn(main_);
    if (!pinged) health = SyncTransportHealth{false, std::nullopt, std::string("ping failed")};
    if (test != testsStarted_) co_return; // a later test owns the screen now
    if (tested != TestedFields{serverURL_, username_, secret_, usesBearerToken_}) {
        // The fields no longer hold what was tested: its answer is not about what the screen shows.
        isWorking_ = false;
        changed();
        co_return;
    }

    if (health.isReachable) {
        // Seconds to whole milliseconds, cut and not rounded: 0.0837 shows as 83ms. A missing
        // latency shows as 0.
        const auto milliseconds = static_cast<long long>(std::trunc(health.latency.value_or(0.0) * 1000.0));
        statusMessage_ = "Connected. Round-trip " + std::to_string(milliseconds) + "ms.";
        // The server answers, but the folder in the address is not there.
        if (transport->lastPingStatus() == 404) {
            statusMessage_ += " " + SyncFailureText::missingWebDAVFolder(settingsFolderPath(*config));
        }
        isWorking_ = false;
        changed();
        co_return;
    }
    // The certificate the ping met in its handshake, before any credential went out.
    const auto& refused = transport->lastRefusedServer();
    const auto collection = UrlComponents::parse(config->collectionURL());
    const std::string host = collection && collection->host ? *collection->host : std::string();
    // Asks only about a fingerprint not yet trusted for this host. With one already trusted, the
    // failure has another cause and is described below.
    if (refused && !refused->fingerprint.empty() && !trustStore_.isTrusted(host, refused->fingerprint)) {
        // The id is new for each challenge. The view compares ids, so a later test that meets the
        // same certificate prompts again.
        pendingTrustChallenge_ = TrustChallenge{Uuid::random().uuidString(), host, refused->fingerprint};
        statusMessage_ = "Server certificate is not trusted.";
    } else if (transport->lastPingFailure()) {
        statusMessage_ = "Unreachable: " + settingsFailureText(transport->lastPingFailure(), *config);
    } else {
        statusMessage_ = "Unreachable: " + health.detail.value_or("unknown error");
    }
    isWorking_ = false;
    changed();
}

Task<void> WebDAVSettingsModel::syncNow() {
    // Set once a test with valid fields has begun, whatever its outcome. The pull uses the address
    // and secret of that test, not later edits.
    if (!transport_) {
        statusMessage_ = "Test connection first.";
        changed();
        co_return;
    }
    isWorking_ = true;
    changed();
    // Holds the transport across the wait and for its config() in the failure text, even if the
    // member is replaced meanwhile.
    const auto transport = transport_;
    std::optional<std::vector<SyncBlob>> pulled;
    std::exception_ptr failure;
    try {
        auto pull = transport->pull();
        pulled = co_await std::move(pull);
    } catch (...) {
        failure = std::current_exception();
    }
    co_await resumeOn(main_);
    // An empty optional means the pull threw. An empty list is a success and reports 0 blobs.
    if (!pulled) {
        statusMessage_ = "Sync failed: " + settingsFailureText(failure, transport->config());
        isWorking_ = false;
        changed();
        co_return;
    }
    // The first argument is empty, so the pulled blobs are the whole input. Just the counts of the
    // result are used here.
    const auto resolution = SyncConflictResolver::resolve({}, *pulled);
    conflictCount_ = resolution.conflictCount;
    lastSyncDate_ = Date::fromTimePoint(clock_.wallNow());
    statusMessage_ = "Synced " + std::to_string(resolution.winners.size()) + " blobs. " + readOnlyNote;
    isWorking_ = false;
    changed();
}

void WebDAVSettingsModel::acceptPendingCertificate() {
    if (!pendingTrustChallenge_) return;
    // Copied because the message below needs the host after the reset has destroyed the pending
    // challenge.
    const TrustChallenge challenge = *pendingTrustChallenge_;
    trustStore_.trust(challenge.host, challenge.fingerprint);
    pendingTrustChallenge_.reset();
    statusMessage_ = "Certificate trusted for " + challenge.host + ". Retry connection.";
    changed();
}

// Leaves the trust store untouched, so a later test that meets this certificate can raise a new
// challenge.
void WebDAVSettingsModel::rejectPendingCertificate() {
    pendingTrustChallenge_.reset();
    statusMessage_ = "Certificate rejected.";
    changed();
}

// Does not touch statusMessage_, so the screen still says why the test failed.
void WebDAVSettingsModel::dismissPendingCertificate() {
    pendingTrustChallenge_.reset();
    changed();
}

} // namespace velmora
