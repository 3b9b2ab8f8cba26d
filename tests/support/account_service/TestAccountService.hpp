#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velmora::testing {

// Where the test account service says it lives and how long its grants last. The host names go
// into its certificate; the clients reach every one of them on the service's one loopback port.
struct TestAccountServiceSettings {
    std::string apiHost = "api.velmora.test";
    std::string region = "us-east-1";
    std::string authHost = "auth.velmora.test";
    // The host of the signed storage URLs.
    std::string storageHost = "storage.velmora.test";
    // The account website's host, whose sign-up and deletion pages the app opens in a browser.
    std::string websiteHost = "velmora.app";
    // The user pool's app client: 25 lower-case letters and digits.
    std::string clientID = "velmoratestclient00000001";
    // The only redirect addresses the hosted sign-in pages accept.
    std::vector<std::string> redirectURIs{"velmora://auth/callback"};
    std::int64_t accessTokenSeconds = 3600;
    std::int64_t challengeSeconds = 300;
    std::int64_t reauthWindowSeconds = 300;
    std::int64_t codeSeconds = 600;
    std::int64_t deletionGraceSeconds = 30 * 24 * 3600;
    // Wrong tries a code survives before it is void.
    int codeAttempts = 3;
    // What an account may keep in sync records and storage objects (the controls can change it).
    std::int64_t syncStorageQuotaBytes = 10LL * 1024 * 1024 * 1024;
    // How long a deletion is listed before it is pruned (the controls can change it).
    std::int64_t tombstoneRetentionSeconds = 30 * 24 * 3600;
    // How long a signed storage URL (upload or download) stays valid.
    std::int64_t signedURLSeconds = 900;

    // "cognito-idp.<region>.amazonaws.com"
    std::string identityHost() const { return "cognito-idp." + region + ".amazonaws.com"; }
};

// A code the service would have e-mailed. `purpose` is "signup", "signin", "reauth", "delete",
// "deletion-cancel" or "password-reset".
struct TestAccountServiceMail {
    std::string email;
    std::string purpose;
    std::string code;
    std::int64_t sentAt = 0;
};

// A request as the service received it (controls excluded), for tests of what a client sends.
struct TestAccountServiceRequest {
    std::string method;
    std::string path;
    // The query items in the order sent, decoded.
    std::vector<std::pair<std::string, std::string>> query;
    // Header fields; names as sent.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first value of the header (names compared without regard to case), or none.
    std::optional<std::string> header(const std::string& name) const;
};

// A sync record as the service holds it.
struct TestAccountServiceSyncRecord {
    std::string id;
    std::int64_t modifiedAt = 0;
    std::int64_t version = 0;
    std::string deviceID;
    // The ciphertext's byte count.
    std::int64_t size = 0;
    // True when the bytes are a storage object, false when they came inline.
    bool stored = false;
};

// A deletion the service lists until it is pruned.
struct TestAccountServiceSyncDeletion {
    std::string id;
    // The witness bytes as the deleting device sent them, if it sent any.
    std::optional<std::vector<std::uint8_t>> witness;
    std::int64_t deletedAt = 0;
};

// The account service of the tests: a real HTTPS server on 127.0.0.1 that speaks the identity
// service's JSON 1.1 calls, the functions API, the row API and the hosted sign-in pages, keeps its
// state in SQLite (so a test can stop it and start it again over the same file) and checks what
// the real service checks: token signatures and claims, auth hashes, possession signatures against
// the account's commitment, expiry and one-time use of codes and challenges.
//
// Thread-safe: the controls may be called while the server answers requests.
class TestAccountService {
public:
    // `stateFile` is the SQLite database (created when missing); `folder` a private folder (made
    // 0700 when missing; refused when it is a link or not the user's own) for the certificate
    // authority, the server certificate and their keys, and the storage objects ("storage").
    TestAccountService(std::filesystem::path stateFile, std::filesystem::path folder,
                       TestAccountServiceSettings settings = {});
    ~TestAccountService();
    TestAccountService(const TestAccountService&) = delete;
    TestAccountService& operator=(const TestAccountService&) = delete;

    // Listens on 127.0.0.1: on `port`, or on a free port of its own choosing when 0. Throws
    // std::runtime_error when it cannot. A stopped service may be started again; its state,
    // certificate authority and token key are those of the state file and folder.
    void start(std::uint16_t port = 0);
    void stop();
    bool isRunning() const;
    std::uint16_t port() const;
    // The PEM certificate of the authority that signed the server's certificate.
    std::filesystem::path caFile() const;
    // The secret the "/__test/" control requests must carry in "Velmora-Test-Control".
    const std::string& controlToken() const;
    const TestAccountServiceSettings& settings() const;

    // --- Controls ----------------------------------------------------------------------------
    // Adds a user (sign-up is not a call of the clients). Without an auth hash the account is
    // passwordless. An unconfirmed user gets a "signup" code in the outbox. Answers the account id
    // (lower-case UUID text). Throws std::invalid_argument for a taken address or an auth hash that
    // is not 64 lower-case hexadecimal digits.
    std::string createUser(const std::string& email, const std::optional<std::string>& authHash, bool confirmed);
    std::optional<std::string> accountID(const std::string& email) const;
    // Codes sent to the address (any capitalisation), oldest first.
    std::vector<TestAccountServiceMail> outbox(const std::string& email) const;
    // The newest code of that purpose, if any.
    std::optional<std::string> lastCode(const std::string& email, const std::string& purpose) const;

    // The service's clock: the system clock moved by what the tests added.
    std::int64_t now() const;
    void advanceClock(std::chrono::seconds by);

    // Scripts apply to the service's own routes (not to unknown paths or controls), after the
    // request's body is read.
    // The next `count` requests whose path, method and path ("POST /rest/v1/profiles") or, at "/",
    // "X-Amz-Target" operation name (such as "InitiateAuth") is `route` are answered with this
    // status and body, untouched otherwise. Every signed storage request (the path varies) also
    // answers to "/storage/v1/object" and its method form ("PUT /storage/v1/object").
    void failNext(const std::string& route, int count, int status, std::string body,
                  std::vector<std::pair<std::string, std::string>> headers = {});
    // The next `count` requests on `route` are handled as usual (whatever they change stays
    // changed), but their answers never arrive: the connection closes after the reply's head,
    // before its body, as when a reply is lost on the way. The client sees a transport failure.
    void loseNextAnswers(const std::string& route, int count);
    // Requests on `route` wait (before they are handled) until released; stop() releases them too.
    // Up to about 30 requests may wait at once.
    void holdAnswers(const std::string& route);
    void releaseAnswers(const std::string& route);
    // How many requests wait on `route` now.
    int heldRequests(const std::string& route) const;

    // Ends sessions on the server's side: one sign-in by its "origin_jti", or all of an account.
    void endSession(const std::string& originJTI);
    void endAllSessions(const std::string& accountID);
    // Schedules the account's deletion (seconds since 1970); replies to the account's requests then
    // carry "Velmora-Pending-Deletion".
    void scheduleDeletion(const std::string& accountID, std::int64_t at);
    std::optional<std::int64_t> scheduledDeletion(const std::string& accountID) const;

    // The next hosted sign-in answers the redirect with this "error" and "error_description"
    // instead of a code (for example "access_denied").
    void refuseNextHostedSignIn(std::string error, std::string description);
    // The account the next hosted sign-in signs in as (created confirmed and passwordless when new).
    void setHostedSignInEmail(std::string email);

    // A signed access token for a fresh sign-in of the user, as InitiateAuth would answer it.
    struct IssuedTokens {
        std::string accessToken;
        std::string idToken;
        std::string refreshToken;
        std::string originJTI;
    };
    IssuedTokens signInDirectly(const std::string& email);

    // What the service holds, for tests that look behind the replies.
    std::optional<std::string> profileJSON(const std::string& accountID) const;
    std::optional<std::string> termsAcceptedDate(const std::string& accountID) const;
    std::optional<std::string> authHash(const std::string& accountID) const;
    bool isSessionEnded(const std::string& originJTI) const;
    bool isSessionRegistered(const std::string& originJTI) const;
    // The requests received on the route (a path, or an identity operation name such as
    // "InitiateAuth"), oldest first; the last 1000 requests are kept, each with at most the first
    // 64 KiB of its body.
    std::vector<TestAccountServiceRequest> requests(const std::string& route) const;
    // Every request received, in arrival order.
    std::vector<TestAccountServiceRequest> requests() const;
    std::vector<std::string> supportMessages() const;
    // The account's sync records (oldest modification first) and deletions (oldest first).
    std::vector<TestAccountServiceSyncRecord> syncRecords(const std::string& accountID) const;
    std::vector<TestAccountServiceSyncDeletion> syncDeletions(const std::string& accountID) const;
    // How many storage objects (files) the service holds, for all accounts.
    std::size_t storageObjectCount() const;
    // Replace the settings' storage quota and tombstone retention; kept in the state file.
    void setSyncStorageQuota(std::int64_t bytes);
    void setTombstoneRetention(std::chrono::seconds retention);

    struct Inner;

private:
    std::unique_ptr<Inner> inner_;
};

} // namespace velmora::testing
