#pragma once

#include "core/account/profile/AccountProfileStore.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/net/NetworkEgress.hpp"

#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// The profile row on the account service's row API ("rest/v1/profiles", read
// with GET and filters, written with POST and PATCH), and the remote procedure
// that records the accepted terms. Every call carries the caller's access token
// as a bearer token; the store never refreshes or keeps tokens, caches nothing
// and retries nothing. Immutable after construction; any number of calls may
// run at once.
class AccountAPIProfileStore final : public AccountProfileStore {
public:
    using ExecuteFunction = NetworkEgress::ExecuteFunction;
    // Wraps an executor so that a reply showing that the server ended the
    // session ends it here too; the session end guard gives one.
    using SessionEndGuarding = std::function<ExecuteFunction(ExecuteFunction)>;
    // A filter of the row API: a query item whose value is an operator and an
    // operand ("eq.<id>", "is.null").
    using RowFilter = UrlComponents::QueryItem;

    static constexpr const char* profilesPath = "rest/v1/profiles";
    static constexpr const char* termsAcceptancePath = "rest/v1/rpc/record_terms_acceptance";
    static constexpr const char* iCloudBackupOnChallengePath = "rest/v1/rpc/icloud_backup_on_challenge";
    static constexpr const char* iCloudBackupOnPath = "functions/v1/icloud-backup-on";
    static constexpr const char* deletionCancelChallengePath = "rest/v1/rpc/deletion_cancel_challenge";
    static constexpr const char* scheduledDeletionCancelPath = "functions/v1/scheduled-deletion-cancel";

    // `baseURL` is the account service's address; `execute` the executor every
    // request goes through (the composition gives the egress's, for the
    // account surface), required: an empty one throws std::invalid_argument.
    // With `sessionEndGuarding`, the store keeps the executor it returns for
    // `execute` instead.
    AccountAPIProfileStore(std::string baseURL, ExecuteFunction execute, SessionEndGuarding sessionEndGuarding = {});

    const std::string& baseURL() const { return baseURL_; }

    Task<std::optional<AccountProfile>> fetch(std::string userID, std::string accessToken) override;
    Task<void> insert(AccountProfile profile, std::string userID, std::string accessToken) override;
    Task<void> updateRecoveryWrap(AccountCrypto::WrappedKey wrap, std::string userID, std::string accessToken) override;
    Task<void> updatePasswordColumns(std::optional<AccountCrypto::WrappedKey> vaultKeyWrap,
                                     std::optional<AccountKDFParams> kdfParams, std::uint32_t keyEpoch,
                                     std::string userID, std::string accessToken) override;
    Task<void> setVaultKeyCommitment(std::string commitment, std::string userID, std::string accessToken) override;
    Task<void> setICloudKeyBackupOff(std::string userID, std::string accessToken) override;
    Task<ICloudBackupOnChallengeReply> requestICloudBackupOnChallenge(std::string accessToken) override;
    Task<void> submitICloudBackupOnProof(std::string challengeID, Bytes signature, std::string accessToken) override;
    Task<DeletionCancelChallengeReply> requestDeletionCancelChallenge(std::string accessToken) override;
    Task<ScheduledDeletionCancelWireOutcome> submitScheduledDeletionCancel(std::string challengeID, Bytes signature,
                                                                           std::string accessToken) override;
    Task<void> recordTermsAcceptance(std::string termsDate, std::string accessToken) override;

    // --- shared request operations ---

    // PATCH of the account's own row ("id" = "eq.<userID>", then `filters` in
    // their order) asking for the row back. Returns the first row of the reply,
    // as the server now holds it; the caller confirms its own write in it.
    // Throws AccountAuthError reauthRequired for a re-authentication refusal,
    // then as `validate` (200, 204), then AccountProfileError malformed when the
    // reply is not a JSON array ("profiles patch: no representation returned")
    // or its first element is not an object ("profiles patch: representation
    // is not a row"), noRowMatched for an empty array.
    Task<nlohmann::json> patch(nlohmann::ordered_json body, std::string userID, std::string accessToken,
                               std::vector<RowFilter> filters) const;
    // POST of `body` (JSON text) to `path` under the base URL, without "Prefer".
    // The reply is returned unjudged: the caller validates.
    Task<HTTPExchange> post(std::string path, std::string body, std::string accessToken) const;

    // Passes when the status is one of `expecting`; otherwise throws
    // AccountProfileError::server with the status and the reply's "message"
    // member when it is a string, else its "hint" member when that is one, else
    // no message (also for a reply that is not a JSON object).
    static void validate(const HTTPResponse& response, const Bytes& data, std::initializer_list<long> expecting);
    // Status 403 with a JSON object whose "error" is "reauth_required".
    static bool isReauthRequired(const HTTPResponse& response, const Bytes& data);

    // Exactly 64 hexadecimal digits of either case, as 32 bytes; nothing otherwise.
    static std::optional<Bytes> hexBytes(std::string_view text);
    // Exactly 64 of "0"-"9" and "a"-"f", as 32 bytes; nothing otherwise.
    static std::optional<Bytes> lowercaseHexBytes(std::string_view text);

private:
    std::string baseURL_;
    ExecuteFunction execute_;
};

} // namespace velmora
