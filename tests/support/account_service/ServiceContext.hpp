#pragma once

// What the endpoint families of the test account service share: the database, the clock, the token
// key, and the helpers for requests and replies. Only the service's own files include this.

#include "platform/runtime/Mutex.hpp"
#include "tests/support/account_service/TestAccountService.hpp"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <functional>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace velmora::testing::account_service {

using Json = nlohmann::json;

// One prepared statement; bind indexes start at 1, column indexes at 0.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& bind(int index, std::string_view text);
    Statement& bind(int index, const std::string& text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, const char* text) { return bind(index, std::string_view(text)); }
    Statement& bind(int index, std::int64_t value);
    Statement& bind(int index, const std::optional<std::string>& text);
    // Bytes as a blob; no bytes is an empty blob, never NULL.
    Statement& bindBlob(int index, std::span<const std::uint8_t> bytes);
    Statement& bindNull(int index);
    // True while there is a row; throws std::runtime_error on an error.
    bool step();
    std::string text(int column) const;
    std::optional<std::string> optionalText(int column) const;
    std::int64_t integer(int column) const;
    std::vector<std::uint8_t> blob(int column) const;
    bool isNull(int column) const;

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

// The service's SQLite file, with its schema.
class ServiceDatabase {
public:
    explicit ServiceDatabase(const std::filesystem::path& file);
    ~ServiceDatabase();
    ServiceDatabase(const ServiceDatabase&) = delete;
    ServiceDatabase& operator=(const ServiceDatabase&) = delete;

    void exec(std::string_view sql);
    Statement prepare(std::string_view sql) { return Statement(db_, sql); }
    int changes() const;

    // The value kept under a name in the service's own table, made by `make` the first time.
    std::string setting(std::string_view name, const std::string& madeValue);

private:
    sqlite3* db_ = nullptr;
};

// Who a bearer token speaks for, once checked.
struct BearerIdentity {
    std::string accountID;
    std::string originJTI;
    std::string email;
};

// Which family's refusal words a rejected token gets.
enum class APIFamily { functions, rows };

struct ServiceContext {
    ServiceContext(const std::filesystem::path& stateFile, std::filesystem::path storageFolder,
                   TestAccountServiceSettings settings);

    const TestAccountServiceSettings settings;
    // Where uploaded storage objects live, one file each, named by the service.
    const std::filesystem::path storageFolder;
    // Every handler holds it while it reads or writes the database.
    mutable Mutex mutex;
    ServiceDatabase database GUARDED_BY(mutex);
    // The key of the tokens' HS256 signatures, kept in the database so a restart honours them.
    std::string tokenKey;
    // The key of the signed storage URLs, kept in the database for the same reason.
    std::string storageKey;
    std::atomic<std::int64_t> clockOffset{0};

    // Hosted sign-in arrangements for the next authorize request.
    std::optional<std::pair<std::string, std::string>> nextHostedRefusal GUARDED_BY(mutex);
    std::string hostedSignInEmail GUARDED_BY(mutex) = "provider-user@velmora.test";

    std::int64_t now() const;

    // --- Tokens ---------------------------------------------------------------------------------
    std::string signJWT(const Json& claims) const;
    // The claims of a token whose signature is ours, or none.
    std::optional<Json> verifiedClaims(std::string_view token) const;
    // A new sign-in of the account: a session row and its three tokens.
    TestAccountService::IssuedTokens issueSignIn(const std::string& accountID) REQUIRES(mutex);
    // Fresh access and ID tokens for a sign-in.
    std::pair<std::string, std::string> mintTokens(const std::string& accountID, const std::string& originJTI)
        REQUIRES(mutex);

    // Checks "Authorization: Bearer" (signature, expiry, app client, the session not ended). On
    // failure writes the family's 401 reply and answers none.
    std::optional<BearerIdentity> authenticate(const httplib::Request& request, httplib::Response& response,
                                               APIFamily family) REQUIRES(mutex);
    // Adds "Velmora-Pending-Deletion" for the account to the reply.
    void notePendingDeletion(const std::string& accountID, httplib::Response& response) REQUIRES(mutex);

    // --- Accounts ---------------------------------------------------------------------------------
    std::optional<std::string> accountForEmail(std::string_view email) REQUIRES(mutex);
    std::optional<std::string> emailOfAccount(const std::string& accountID) REQUIRES(mutex);
    std::optional<std::string> commitmentOf(const std::string& accountID) REQUIRES(mutex);
    // A code for the address, recorded in the outbox.
    void mail(const std::string& email, const std::string& purpose, const std::string& code) REQUIRES(mutex);
    bool holdsWindow(const std::string& accountID, const std::string& originJTI, std::string_view purpose)
        REQUIRES(mutex);
    void endSessionsWhere(std::string_view condition, const std::string& value) REQUIRES(mutex);
    // True when the account signs in with a password (an auth hash is set).
    bool hasPassword(const std::string& accountID) REQUIRES(mutex);
    void openWindow(const std::string& accountID, const std::string& originJTI, std::string_view purpose,
                    std::int64_t endsAt) REQUIRES(mutex);

    // --- Challenges (re-authentication, deletion cancel, backup switch-on, password reset) -------
    struct Challenge {
        std::string challengeID;
        std::string kind;
        std::string accountID;
        std::string sessionID;
        std::string purpose;
        std::string nonceHex;
        std::int64_t expiresAt = 0;
        bool used = false;
        std::optional<std::string> code;
        std::int64_t codeExpiresAt = 0;
        std::int64_t attempts = 0;
    };
    Challenge issueChallenge(std::string_view kind, const std::string& accountID, const std::string& sessionID,
                             std::string_view purpose) REQUIRES(mutex);
    std::optional<Challenge> challenge(const std::string& challengeID) REQUIRES(mutex);
    void markChallengeUsed(const std::string& challengeID) REQUIRES(mutex);
};

// The proof by e-mailed code, shared by "session/reauth" and the account deletion: the start
// checks the challenge and its possession signature and mails a code; the verify redeems it. Each
// writes its refusal and answers false, or answers true and leaves the success reply to the caller.
bool acceptCodeStart(ServiceContext& ctx, const BearerIdentity& identity, const Json& body,
                     std::string_view mailPurpose, httplib::Response& response) REQUIRES(ctx.mutex);
std::optional<ServiceContext::Challenge> acceptCodeVerify(ServiceContext& ctx, const BearerIdentity& identity,
                                                          const Json& body, httplib::Response& response)
    REQUIRES(ctx.mutex);

// --- Sync records and storage objects (shared by the sync and storage families and the controls) -
// The largest storage object the service signs an upload for.
constexpr std::int64_t maxStorageObjectBytes = 262'144'000;
// The route name every storage upload and download answers to in the scripts and the request log.
constexpr std::string_view storageRoute = "/storage/v1/object";

// The account's storage quota and the tombstones' retention: the value set by the controls (kept in
// the database), else the settings'.
std::int64_t syncStorageQuotaBytes(ServiceContext& ctx) REQUIRES(ctx.mutex);
std::int64_t tombstoneRetentionSeconds(ServiceContext& ctx) REQUIRES(ctx.mutex);
// The hexadecimal HMAC of a storage operation: the method, the object path, the byte count and the
// expiry, keyed by the service's storage key.
std::string storageSignature(const ServiceContext& ctx, std::string_view method, std::string_view path,
                             std::int64_t size, std::int64_t expiresAt);
// "https://<storageHost>/storage/v1/object/<path>?expires=<s>&sig=<hex>"
std::string signedStorageURL(const ServiceContext& ctx, std::string_view method, std::string_view path,
                             std::int64_t size, std::int64_t expiresAt);
// The file of a storage object; `fileName` is one the service made.
std::filesystem::path storageFile(const ServiceContext& ctx, std::string_view fileName);
// What the controls read.
std::vector<TestAccountServiceSyncRecord> storedSyncRecords(ServiceContext& ctx, const std::string& accountID)
    REQUIRES(ctx.mutex);
std::vector<TestAccountServiceSyncDeletion> storedSyncDeletions(ServiceContext& ctx, const std::string& accountID)
    REQUIRES(ctx.mutex);

// --- Helpers -------------------------------------------------------------------------------------
// A JSON reply with its content type.
void replyJSON(httplib::Response& response, int status, const Json& body);
// The request body as a JSON object, or none (a body that is not an object).
std::optional<Json> jsonObjectBody(const httplib::Request& request);
// The string member, or none when absent or not a string.
std::optional<std::string> stringMember(const Json& object, std::string_view key);

std::string randomLowerUUID();
std::string randomCode();
std::string randomToken(std::size_t bytes = 32);
std::string lowerHexText(std::span<const std::uint8_t> bytes);
std::optional<std::vector<std::uint8_t>> lowerHexBytes(std::string_view text);
bool isLowerHex64(std::string_view text);
bool isCanonicalUUID(std::string_view text);
std::string lowercasedASCII(std::string_view text);
std::string trimmedSpaces(std::string_view text);
std::string iso8601(std::int64_t seconds);
std::optional<std::int64_t> parseISO8601(std::string_view text);
bool sameSecret(std::string_view a, std::string_view b);

// The messages the possession key signs, built here from their published layout (not with the
// clients' builders, so a fault there shows as a refused signature).
std::optional<std::vector<std::uint8_t>> sessionReauthSigningMessage(const std::string& accountID,
                                                                     const std::string& sessionID,
                                                                     const std::string& purpose,
                                                                     const std::string& challengeID,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::int64_t expiresAt);
std::optional<std::vector<std::uint8_t>> deletionCancelSigningMessage(const std::string& accountID,
                                                                      const std::string& sessionID,
                                                                      const std::string& challengeID,
                                                                      std::span<const std::uint8_t> nonce,
                                                                      std::int64_t expiresAt);
std::optional<std::vector<std::uint8_t>> iCloudBackupOnSigningMessage(const std::string& accountID,
                                                                      const std::string& sessionID,
                                                                      const std::string& challengeID,
                                                                      std::span<const std::uint8_t> nonce,
                                                                      std::int64_t expiresAt);
std::optional<std::vector<std::uint8_t>> passwordResetSigningMessage(const std::string& accountID,
                                                                     const std::string& challengeID,
                                                                     const std::string& newAuthHash,
                                                                     std::span<const std::uint8_t> nonce,
                                                                     std::int64_t expiresAt);
// True when `signatureHex` (128 lower-case hexadecimal digits) is the Ed25519 signature of the
// message by the public key written as 64 lower-case hexadecimal digits.
bool verifiesPossession(const std::string& commitment, const std::string& signatureHex,
                        std::span<const std::uint8_t> message);

// Where the endpoint families register their handlers: httplib's server, with every handler first
// passed through the service's script (the request log, held routes, scripted failures), which
// runs once the request's body has been read and answers in the handler's place when it says so.
class ServiceRoutes {
public:
    using Script = std::function<bool(const httplib::Request&, httplib::Response&)>;
    // Runs after the handler, with its reply (the lost-answer script may spoil it).
    using AfterScript = std::function<void(const httplib::Request&, httplib::Response&)>;
    ServiceRoutes(httplib::Server& server, Script script, AfterScript after = nullptr)
        : server_(server), script_(std::move(script)), after_(std::move(after)) {}

    void Get(const std::string& pattern, httplib::Server::Handler handler) { server_.Get(pattern, wrap(handler)); }
    void Post(const std::string& pattern, httplib::Server::Handler handler) { server_.Post(pattern, wrap(handler)); }
    void Put(const std::string& pattern, httplib::Server::Handler handler) { server_.Put(pattern, wrap(handler)); }
    void Patch(const std::string& pattern, httplib::Server::Handler handler) { server_.Patch(pattern, wrap(handler)); }
    void Delete(const std::string& pattern, httplib::Server::Handler handler) {
        server_.Delete(pattern, wrap(handler));
    }

private:
    httplib::Server::Handler wrap(httplib::Server::Handler handler) const {
        return [script = script_, after = after_, handler](const httplib::Request& request,
                                                          httplib::Response& response) {
            if (script && script(request, response)) return;
            handler(request, response);
            if (after) after(request, response);
        };
    }

    httplib::Server& server_;
    Script script_;
    AfterScript after_;
};

// The certificate authority (kept in the folder across restarts) and a server certificate for the
// names, signed by it. Throws std::runtime_error when the folder is not private or OpenSSL fails.
struct ServiceCertificates {
    std::filesystem::path caFile;
    std::filesystem::path certificateFile;
    std::filesystem::path keyFile;
};
ServiceCertificates prepareCertificates(const std::filesystem::path& folder, const std::vector<std::string>& dnsNames);

// A handler for requests with a checked bearer token: takes the lock, authenticates (the family's
// 401 on failure) and runs `handler(identity, request, response)` with the lock held.
template <typename Handler>
auto withIdentity(ServiceContext& ctx, APIFamily family, Handler handler) {
    return [&ctx, family, handler](const httplib::Request& request, httplib::Response& response) {
        MutexLock lock(ctx.mutex);
        const std::optional<BearerIdentity> identity = ctx.authenticate(request, response, family);
        if (!identity) return;
        handler(*identity, request, response);
    };
}

// The endpoint families; each installs its handlers. Every handler takes ctx.mutex itself.
void installIdentityEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installSessionEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installPasswordResetEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installDeletionEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installProfileEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installDeviceEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installSupportEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installHostedSignInEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installBackupSwitchEndpoints(ServiceRoutes& server, ServiceContext& ctx);
void installSyncEndpoints(ServiceRoutes& server, ServiceContext& ctx);
// The signed storage URLs: uploads (PUT) and downloads (GET), without a bearer token.
void installStorageEndpoints(ServiceRoutes& server, ServiceContext& ctx);
// The account website's sign-up and account-deletion pages (HTML forms).
void installWebPageEndpoints(ServiceRoutes& server, ServiceContext& ctx);
// "/__test/…": the controls of TestAccountService over HTTP, for the program; refused (403) unless
// the request's "Velmora-Test-Control" header is the control token.
void installControlEndpoints(ServiceRoutes& server, TestAccountService& service, const std::string& token);

} // namespace velmora::testing::account_service
