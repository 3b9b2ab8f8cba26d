#include "core/account/profile/AccountAPIProfileStore.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountProfilePatches.hpp"
#include "core/account/profile/AccountRowRequest.hpp"
#include "core/account/profile/AccountWireValues.hpp"
#include "core/account/profile/PendingDeletionObservation.hpp"
#include "core/account/unavailable/ICloudKeyBackupSettingError.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>

namespace velmora {

namespace {

// A profile row the reply does not hold in the expected shape; the text is
// the reason, which follows "profiles decode: " in the error's detail.
class ProfileRowDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string profileRowKeyProblem(std::size_t index, const char* key, const char* problem) {
    return "row " + std::to_string(index) + ": \"" + key + "\" " + problem;
}

// Absent and null both read as none, but a present value of another type fails the decoding, so a
// damaged column is not mistaken for an empty one.
std::optional<std::string> profileRowOptionalText(const nlohmann::json& row, std::size_t index, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) throw ProfileRowDecodingError(profileRowKeyProblem(index, key, "is not a string"));
    return found->get<std::string>();
}

// Null counts as missing here, since the column must hold a text. An empty string passes.
std::string profileRowRequiredText(const nlohmann::json& row, std::size_t index, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) {
        throw ProfileRowDecodingError(profileRowKeyProblem(index, key, "is missing"));
    }
    if (!found->is_string()) throw ProfileRowDecodingError(profileRowKeyProblem(index, key, "is not a string"));
    return found->get<std::string>();
}

std::optional<bool> profileRowOptionalBool(const nlohmann::json& row, std::size_t index, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) return std::nullopt;
    if (!found->is_boolean()) throw ProfileRowDecodingError(profileRowKeyProblem(index, key, "is not a boolean"));
    return found->get<bool>();
}

// The row as the server keeps it, member by member; only reading checks the
// shape, turning it into a profile checks the values.
struct ProfileRow {
    std::string id;
    std::string kdf;
    std::optional<AccountKDFParams> kdfParams;
    std::optional<std::string> protectedVaultKey;
    std::optional<std::string> protectedVaultKeyRecovery;
    std::optional<std::string> protectedVaultKeyPRF;
    std::int64_t keyEpoch = 0;
    std::optional<std::string> vaultKeyCommitment;
    std::optional<bool> iCloudKeyBackupOff;
    std::optional<std::string> vaultKeyCommitmentOrigin;
    std::optional<bool> neverHadPassword;

    static ProfileRow decode(const nlohmann::json& row, std::size_t index) {
        if (!row.is_object()) throw ProfileRowDecodingError("row " + std::to_string(index) + " is not an object");
        ProfileRow decoded;
        decoded.id = profileRowRequiredText(row, index, "id");
        decoded.kdf = profileRowRequiredText(row, index, "kdf");
        // The object is written back to text because the parameters' decoder takes text. A refusal
        // there is rethrown as a row error, so it names the row and gets the same prefix as the
        // other shape errors.
        if (const auto params = row.find("kdf_params"); params != row.end() && !params->is_null()) {
            if (!params->is_object()) {
                throw ProfileRowDecodingError(profileRowKeyProblem(index, "kdf_params", "is not an object"));
            }
            try {
                decoded.kdfParams = AccountKDFParams::decodeJSON(params->dump());
            } catch (const AccountCryptoError& error) {
                throw ProfileRowDecodingError("row " + std::to_string(index) + ": " + error.diagnostic());
            }
        }
        decoded.protectedVaultKey = profileRowOptionalText(row, index, "protected_vault_key");
        decoded.protectedVaultKeyRecovery = profileRowOptionalText(row, index, "protected_vault_key_recovery");
        decoded.protectedVaultKeyPRF = profileRowOptionalText(row, index, "protected_vault_key_prf");
        const auto epoch = row.find("key_epoch");
        if (epoch == row.end() || epoch->is_null()) {
            throw ProfileRowDecodingError(profileRowKeyProblem(index, "key_epoch", "is missing"));
        }
        // The order of the two tests matters: the library's integer test also accepts unsigned
        // numbers, so asking it first would read a value above the signed range without the check
        // below. A number held as floating point matches neither branch and is refused.
        if (epoch->is_number_unsigned()) {
            const auto value = epoch->get<std::uint64_t>();
            // 9223372036854775807 is the largest value that passes. One more would turn negative
            // in the cast below and then be reported as an epoch out of range instead of a number
            // that does not fit.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                throw ProfileRowDecodingError(profileRowKeyProblem(index, "key_epoch", "does not fit a 64-bit integer"));
            }
            decoded.keyEpoch = static_cast<std::int64_t>(value);
        } else if (epoch->is_number_integer()) {
            decoded.keyEpoch = epoch->get<std::int64_t>();
        } else {
            throw ProfileRowDecodingError(profileRowKeyProblem(index, "key_epoch", "is not an integer"));
        }
        decoded.vaultKeyCommitment = profileRowOptionalText(row, index, "vault_key_commitment");
        decoded.iCloudKeyBackupOff = profileRowOptionalBool(row, index, "icloud_key_backup_off");
        decoded.vaultKeyCommitmentOrigin = profileRowOptionalText(row, index, "vault_key_commitment_origin");
        decoded.neverHadPassword = profileRowOptionalBool(row, index, "never_had_password");
        return decoded;
    }

    // The row an insert writes: the columns this client owns, absent values as
    // null, the commitment only when there is one. The third wrap, the backup
    // setting, the commitment's origin and the password history are the
    // server's and never sent.
    static nlohmann::ordered_json insertRow(const AccountProfile& profile, const std::string& userID) {
        nlohmann::ordered_json row = nlohmann::ordered_json::object();
        row["id"] = userID;
        row["kdf"] = profile.isPasswordless() ? "none" : "argon2id";
        // Parsed back from its own text so that the parameters are nested as a JSON object rather
        // than sent as a quoted string.
        row["kdf_params"] =
            profile.kdfParams ? nlohmann::ordered_json::parse(profile.kdfParams->encodedJSON()) : nullptr;
        row["protected_vault_key"] =
            profile.protectedVaultKey ? nlohmann::ordered_json(profile.protectedVaultKey->profileText()) : nullptr;
        row["protected_vault_key_recovery"] =
            profile.protectedVaultKeyRecovery
                ? nlohmann::ordered_json(profile.protectedVaultKeyRecovery->profileText())
                : nullptr;
        row["key_epoch"] = profile.keyEpoch;
        // The key is left out entirely when there is no commitment, unlike the wraps above, which
        // are sent as null.
        if (profile.vaultKeyCommitment) row["vault_key_commitment"] = *profile.vaultKeyCommitment;
        return row;
    }

    // Runs after the shape checks and throws AccountProfileError directly, so its failures carry
    // no row number and no "profiles decode: " prefix.
    AccountProfile toDomain() const {
        // The wraps in this order; the first that does not read decides the error.
        const auto wrap = [](const std::optional<std::string>& text) -> std::optional<AccountCrypto::WrappedKey> {
            // A wrap that is absent stays absent, while one that is present but unreadable fails
            // the whole profile. Dropping it quietly would make a damaged wrap look like one that
            // was never set.
            if (!text) return std::nullopt;
            try {
                return AccountCrypto::WrappedKey::fromProfileText(*text);
            } catch (const AccountCryptoError& error) {
                throw AccountProfileError::malformed(error.diagnostic());
            }
        };
        std::optional<AccountCrypto::WrappedKey> password = wrap(protectedVaultKey);
        std::optional<AccountCrypto::WrappedKey> recovery = wrap(protectedVaultKeyRecovery);
        std::optional<AccountCrypto::WrappedKey> third = wrap(protectedVaultKeyPRF);
        // The record holds a 32-bit epoch; a row outside that range is not one
        // this client can carry back faithfully.
        if (keyEpoch < 0 || keyEpoch > static_cast<std::int64_t>(std::numeric_limits<std::uint32_t>::max())) {
            throw AccountProfileError::malformed("key_epoch out of range");
        }
        // An absent password history becomes false here, so the profile cannot tell it from a
        // stored false. The backup setting, the commitment and its origin stay optional and keep
        // that difference.
        AccountProfile profile(kdfParams, std::move(password), std::move(recovery), std::move(third),
                               static_cast<std::uint32_t>(keyEpoch), vaultKeyCommitment, iCloudKeyBackupOff,
                               vaultKeyCommitmentOrigin, neverHadPassword.value_or(false));
        // Asked last, of the finished profile: a row whose wrap columns are all null has a valid
        // shape, but it offers nothing from which the vault key could be opened.
        if (!profile.hasAnyWrap()) throw AccountProfileError::malformed("profile carries no vault-key wrap");
        return profile;
    }
};

// The reply of a fetch: every row must read; the first one is the profile.
std::optional<AccountProfile> firstProfileOf(const Bytes& body) {
    try {
        nlohmann::json parsed;
        try {
            parsed = JSONReading::parse(std::span<const std::uint8_t>(body));
        } catch (const JSONReading::Error& error) {
            throw ProfileRowDecodingError(error.what());
        }
        if (!parsed.is_array()) throw ProfileRowDecodingError("the reply is not an array");
        std::vector<ProfileRow> rows;
        rows.reserve(parsed.size());
        for (std::size_t index = 0; index < parsed.size(); ++index) rows.push_back(ProfileRow::decode(parsed[index], index));
        // An empty array is a regular answer and means that no row matched the user id. It is kept
        // apart from a malformed reply, which throws.
        if (rows.empty()) return std::nullopt;
        return rows.front().toDomain();
    } catch (const ProfileRowDecodingError& error) {
        throw AccountProfileError::malformed(std::string("profiles decode: ") + error.what());
    }
}

// Confirms a write against the returned row. An absent key, null, another type or a text that
// differs in a single byte all count as not written.
bool profileRowHoldsText(const nlohmann::json& row, const char* key, const std::string& expected) {
    const auto found = row.find(key);
    return found != row.end() && found->is_string() && found->get_ref<const std::string&>() == expected;
}

bool profileRowHoldsInteger(const nlohmann::json& row, const char* key, std::uint32_t expected) {
    const auto found = row.find(key);
    if (found == row.end()) return false;
    // Compared in 64 bits, so a returned 4294967301 is not cut down to 5 and taken for an expected
    // 5. Unsigned is asked first because the integer test below accepts unsigned numbers too.
    if (found->is_number_unsigned()) return found->get<std::uint64_t>() == expected;
    if (found->is_number_integer()) return found->get<std::int64_t>() == static_cast<std::int64_t>(expected);
    return false;
}

std::optional<Bytes> profileStoreHex32(std::string_view text) {
    // Exactly 64 digits are needed for 32 bytes; shorter, longer or empty text gives none. The
    // digits are all checked before any is used, so the arithmetic below cannot meet the negative
    // value that marks a non-digit.
    if (text.size() != 64) return std::nullopt;
    if (!std::all_of(text.begin(), text.end(), [](char c) { return hexDigitValue(c) >= 0; })) return std::nullopt;
    Bytes bytes(32);
    for (std::size_t i = 0; i < 32; ++i) {
        // The first digit of each pair is the high one: "a7" gives 10 * 16 + 7 = 167.
        bytes[i] = static_cast<std::uint8_t>(hexDigitValue(text[2 * i]) * 16 + hexDigitValue(text[2 * i + 1]));
    }
    return bytes;
}

// The reply body as a JSON object; anything else reads as an empty object.
nlohmann::json profileStoreReplyObject(const Bytes& body) {
    // Callers find no status or result in the empty object and so take their failure branch, which
    // spares each of them a separate check for unparsable bodies.
    std::optional<nlohmann::json> parsed = JSONReading::parseIfValid(std::span<const std::uint8_t>(body));
    if (!parsed || !parsed->is_object()) return nlohmann::json::object();
    return std::move(*parsed);
}

std::optional<std::string> profileReplyString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A value of the wrong type reads as absent instead of throwing. The caller decides what a
    // missing field means, and a comparison with an expected word simply fails on none.
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// A JSON integer (not a fraction, not a Boolean) that fits a signed 64-bit value.
std::optional<std::int64_t> profileReplyInteger(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) return std::nullopt;
    if (found->is_number_unsigned()) {
        const auto value = found->get<std::uint64_t>();
        // A number above the signed range gives none; the cast below would otherwise make it
        // negative.
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(value);
    }
    if (found->is_number_integer()) return found->get<std::int64_t>();
    return std::nullopt;
}

// The deletion-cancel expiry: a JSON number (a whole one, written as a fraction or not) from 1 to
// the largest signed 64-bit value.
std::optional<std::int64_t> deletionCancelExpiry(const nlohmann::json& object) {
    const auto found = object.find("expires_at");
    if (found == object.end() || !found->is_number()) return std::nullopt;
    // The range is tested before the cast because converting a double outside the 64-bit range is
    // undefined; NaN fails that test as well. The cast back then refuses fractions: 1700000000.5
    // becomes 1700000000, which differs, while 1.7e9 comes back equal and passes.
    if (found->is_number_float()) {
        const double value = found->get<double>();
        // 2^63 is the first double past the signed 64-bit range.
        if (!(value >= 1.0 && value < 9223372036854775808.0) ||
            value != static_cast<double>(static_cast<std::int64_t>(value))) {
            return std::nullopt;
        }
        return static_cast<std::int64_t>(value);
    }
    // Whole numbers written without a fraction take this path, where zero and negative values are
    // refused just as the floating-point branch refuses them.
    const std::optional<std::int64_t> value = profileReplyInteger(object, "expires_at");
    if (!value || *value < 1) return std::nullopt;
    return value;
}

// Both proof submissions build their body here, so the two send the challenge id and the
// lower-case hexadecimal signature under the same keys.
std::string signedProofBody(const std::string& challengeID, const Bytes& signature) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["challenge_id"] = challengeID;
    body["signature"] = lowerHex(signature);
    return FoundationJSONWriter().write(body);
}

} // namespace

AccountAPIProfileStore::AccountAPIProfileStore(std::string baseURL, ExecuteFunction execute,
                                               SessionEndGuarding sessionEndGuarding)
    : baseURL_(std::move(baseURL)), execute_(std::move(execute)) {
    if (!execute_) throw std::invalid_argument("AccountAPIProfileStore needs an executor");
    if (sessionEndGuarding) {
        // The plain executor is moved into the guard, so from here on requests can only go through
        // what the guard returned. An empty result is refused now rather than at the first
        // request.
        execute_ = sessionEndGuarding(std::move(execute_));
        if (!execute_) throw std::invalid_argument("AccountAPIProfileStore: the session end guard gave no executor");
    }
}

Task<std::optional<AccountProfile>> AccountAPIProfileStore::fetch(std::string userID, std::string accessToken) {
    // A fetch must see a profile another computer changed a moment ago; the
    // egress keeps no HTTP cache, so there is no cached copy to bypass.
    HTTPRequest request = AccountRowRequest::make(
        "GET", AccountRowRequest::url(baseURL_, profilesPath, {{"id", "eq." + userID}, {"select", "*"}}), accessToken);
    auto pending = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(pending);
    // Only 200 will do, since the body has to be decoded. A refusal throws here and is therefore
    // not read as an account without a profile.
    validate(exchange.response, exchange.body, {200});
    // Nothing yet: the account has no profile.
    co_return firstProfileOf(exchange.body);
}

Task<void> AccountAPIProfileStore::insert(AccountProfile profile, std::string userID, std::string accessToken) {
    const std::string url = AccountRowRequest::url(baseURL_, profilesPath);
    std::string body = FoundationJSONWriter().write(ProfileRow::insertRow(profile, userID));
    HTTPRequest request = AccountRowRequest::make("POST", url, accessToken, "return=minimal", std::move(body));
    auto pending = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(pending);
    // Taken out before validate, which would report it as a plain server error. The caller can
    // thus tell that the account already has a profile from any other refusal.
    if (exchange.response.statusCode == 409) throw AccountProfileError::alreadyExists();
    validate(exchange.response, exchange.body, {200, 201, 204});
}

Task<void> AccountAPIProfileStore::updateRecoveryWrap(AccountCrypto::WrappedKey wrap, std::string userID,
                                                      std::string accessToken) {
    // The wrap's text is made once and kept in the body, so the returned row is compared with
    // exactly what was sent.
    const RecoveryWrapPatch body{wrap.profileText()};
    auto pending = patch(body.json(), std::move(userID), std::move(accessToken), {});
    const nlohmann::json row = co_await std::move(pending);
    if (!profileRowHoldsText(row, "protected_vault_key_recovery", body.protectedVaultKeyRecovery)) {
        throw AccountProfileError::writeNotConfirmed();
    }
}

Task<void> AccountAPIProfileStore::updatePasswordColumns(std::optional<AccountCrypto::WrappedKey> vaultKeyWrap,
                                                         std::optional<AccountKDFParams> kdfParams,
                                                         std::uint32_t keyEpoch, std::string userID,
                                                         std::string accessToken) {
    PasswordColumnsPatch body;
    if (vaultKeyWrap) body.protectedVaultKey = vaultKeyWrap->profileText();
    // Follows from the presence of the wrap, not from the parameters: with a wrap the row says
    // "argon2id", without one "none".
    body.kdf = body.protectedVaultKey ? "argon2id" : "none";
    body.kdfParams = std::move(kdfParams);
    body.keyEpoch = keyEpoch;
    auto pending = patch(body.json(), std::move(userID), std::move(accessToken), {});
    const nlohmann::json row = co_await std::move(pending);
    // With a new wrap the returned row must hold that same text. When the wrap is being removed,
    // an absent or null column confirms it, and a text still in the column means the old wrap was
    // kept.
    if (body.protectedVaultKey) {
        if (!profileRowHoldsText(row, "protected_vault_key", *body.protectedVaultKey)) {
            throw AccountProfileError::writeNotConfirmed();
        }
    } else if (const auto kept = row.find("protected_vault_key"); kept != row.end() && kept->is_string()) {
        throw AccountProfileError::writeNotConfirmed();
    }
    // The epoch has to be confirmed along with the wrap, so a row that shows only one of the two
    // changes does not count as written.
    if (!profileRowHoldsInteger(row, "key_epoch", keyEpoch)) throw AccountProfileError::writeNotConfirmed();
}

Task<void> AccountAPIProfileStore::setVaultKeyCommitment(std::string commitment, std::string userID,
                                                         std::string accessToken) {
    const VaultKeyCommitmentPatch body{std::move(commitment)};
    // Only while the account has none: a commitment once set is never replaced.
    std::vector<RowFilter> filters{{"vault_key_commitment", "is.null"}};
    // If the account already has a commitment, the filter matches no row, the reply is an empty
    // array and patch throws noRowMatched. The comparison below then covers a row that came back
    // with a different text.
    auto pending = patch(body.json(), std::move(userID), std::move(accessToken), std::move(filters));
    const nlohmann::json row = co_await std::move(pending);
    if (!profileRowHoldsText(row, "vault_key_commitment", body.vaultKeyCommitment)) {
        throw AccountProfileError::writeNotConfirmed();
    }
}

Task<void> AccountAPIProfileStore::setICloudKeyBackupOff(std::string userID, std::string accessToken) {
    const ICloudKeyBackupOffPatch body;
    auto pending = patch(body.json(), std::move(userID), std::move(accessToken), {});
    const nlohmann::json row = co_await std::move(pending);
    const auto off = row.find("icloud_key_backup_off");
    // Only a JSON true confirms the write. Absent, null, false and values such as 1 or "true" do
    // not.
    if (off == row.end() || !off->is_boolean() || !off->get<bool>()) throw AccountProfileError::writeNotConfirmed();
}

Task<ICloudBackupOnChallengeReply> AccountAPIProfileStore::requestICloudBackupOnChallenge(std::string accessToken) {
    auto pending = post(iCloudBackupOnChallengePath, "{}", std::move(accessToken));
    const HTTPExchange exchange = co_await std::move(pending);
    validate(exchange.response, exchange.body, {200});
    const nlohmann::json reply = profileStoreReplyObject(exchange.body);
    const std::optional<std::string> status = profileReplyString(reply, "status");
    // A missing status is none and equals none of these words, so it ends at the malformed error
    // below, as an unknown status does.
    if (status == "no_commitment") co_return ICloudBackupOnChallengeReply::noCommitment();
    if (status == "no_profile") co_return ICloudBackupOnChallengeReply::noProfile();
    if (status == "issued") {
        std::optional<std::string> challengeID = profileReplyString(reply, "challenge_id");
        const std::optional<std::string> nonceText = profileReplyString(reply, "nonce");
        std::optional<Bytes> nonce = nonceText ? hexBytes(*nonceText) : std::nullopt;
        const std::optional<std::int64_t> expiresAt = profileReplyInteger(reply, "expires_at");
        std::optional<std::string> publicKey = profileReplyString(reply, "public_key");
        // An issued challenge needs all four fields. If one is missing, has the wrong type or, for
        // the nonce, is not 32 bytes of hexadecimal, the reply is refused as a whole rather than
        // passed on in part.
        if (challengeID && nonce && expiresAt && publicKey) {
            co_return ICloudBackupOnChallengeReply::issued(
                ICloudBackupOnChallenge{std::move(*challengeID), std::move(*nonce), *expiresAt, std::move(*publicKey)});
        }
    }
    throw AccountProfileError::malformed("icloud_backup_on_challenge reply");
}

Task<void> AccountAPIProfileStore::submitICloudBackupOnProof(std::string challengeID, Bytes signature,
                                                             std::string accessToken) {
    auto pending = post(iCloudBackupOnPath, signedProofBody(challengeID, signature), std::move(accessToken));
    const HTTPExchange exchange = co_await std::move(pending);
    using Code = ICloudKeyBackupSettingError::Code;
    // The status goes through this switch instead of validate, so the caller gets a setting error
    // it can act on: 409 to try again, 403 for a refused proof, and server unavailable for the
    // rest.
    switch (exchange.response.statusCode) {
    case 200: {
        const std::optional<std::string> result = profileReplyString(profileStoreReplyObject(exchange.body), "result");
        // Status 200 alone is not enough; the body must name the result. A backup that was on
        // already counts as success too, so the caller gets what it asked for either way.
        if (result == "turned_on" || result == "already_on") co_return;
        throw ICloudKeyBackupSettingError::make(Code::serverUnavailable);
    }
    case 409:
        throw ICloudKeyBackupSettingError::make(Code::tryAgain);
    case 403:
        throw ICloudKeyBackupSettingError::make(Code::proofRefused);
    default:
        throw ICloudKeyBackupSettingError::make(Code::serverUnavailable);
    }
}

Task<DeletionCancelChallengeReply> AccountAPIProfileStore::requestDeletionCancelChallenge(std::string accessToken) {
    auto pending = post(deletionCancelChallengePath, "{}", std::move(accessToken));
    const HTTPExchange exchange = co_await std::move(pending);
    // "Not scheduled", "no profile" and "no commitment" are answers under status 200, so other
    // statuses throw before the body is read.
    validate(exchange.response, exchange.body, {200});
    const nlohmann::json reply = profileStoreReplyObject(exchange.body);
    const std::optional<std::string> status = profileReplyString(reply, "status");
    if (status == "not_scheduled") co_return DeletionCancelChallengeReply::notScheduled();
    if (status == "no_profile") co_return DeletionCancelChallengeReply::noProfile();
    if (status == "no_commitment") co_return DeletionCancelChallengeReply::noCommitment();
    if (status == "issued") {
        std::optional<std::string> challengeID = profileReplyString(reply, "challenge_id");
        const std::optional<std::string> nonceText = profileReplyString(reply, "nonce");
        std::optional<Bytes> nonce = nonceText ? lowercaseHexBytes(*nonceText) : std::nullopt;
        const std::optional<std::int64_t> expiresAt = deletionCancelExpiry(reply);
        std::optional<std::string> publicKey = profileReplyString(reply, "public_key");
        // Asks more than the backup challenge does: the id must not be empty, the expiry must be
        // at least 1, and the nonce and the public key must both pass lowercaseHexBytes. The key's
        // bytes serve only as a check; the challenge carries its text.
        if (challengeID && !challengeID->empty() && nonce && expiresAt && publicKey && lowercaseHexBytes(*publicKey)) {
            // The due date is not part of the condition above, so a challenge is still issued when
            // the reply gives none.
            std::optional<Date> due =
                PendingDeletionObservation::parseISO8601(profileReplyString(reply, "pending_deletion_at"));
            co_return DeletionCancelChallengeReply::issued(DeletionCancelChallenge{
                std::move(*challengeID), std::move(*nonce), *expiresAt, std::move(*publicKey), due});
        }
    }
    throw AccountProfileError::malformed("deletion_cancel_challenge reply");
}

Task<ScheduledDeletionCancelWireOutcome> AccountAPIProfileStore::submitScheduledDeletionCancel(
    std::string challengeID, Bytes signature, std::string accessToken) {
    auto pending = post(scheduledDeletionCancelPath, signedProofBody(challengeID, signature), std::move(accessToken));
    const HTTPExchange exchange = co_await std::move(pending);
    using Outcome = ScheduledDeletionCancelWireOutcome;
    // Read before the switch because several statuses need it. A body without a readable result
    // gives none, which matches no word below and leads to that status's fallback.
    const std::optional<std::string> result = profileReplyString(profileStoreReplyObject(exchange.body), "result");
    switch (exchange.response.statusCode) {
    case 200:
        // Only the word "cancelled" counts as done. Other 200 replies are reported as server
        // unavailable, so the caller does not believe a deletion is off without being told so.
        co_return result == "cancelled" ? Outcome::cancelled : Outcome::serverUnavailable;
    // The reason for a conflict is in the body. An unknown reason becomes server unavailable
    // rather than being matched to the nearest known outcome.
    case 409:
        if (result == "session_not_live") co_return Outcome::sessionNotLive;
        if (result == "not_scheduled") co_return Outcome::notScheduled;
        if (result == "challenge_invalid") co_return Outcome::challengeInvalid;
        if (result == "key_changed") co_return Outcome::keyChanged;
        if (result == "commitment_missing") co_return Outcome::commitmentMissing;
        co_return Outcome::serverUnavailable;
    case 403:
        co_return Outcome::proofRefused;
    case 401:
        // A session that is no longer live can be reported under 401 as well as under 409, and
        // both give the same outcome. Any other 401 means that the call was not authorised.
        co_return result == "session_not_live" ? Outcome::sessionNotLive : Outcome::unauthorized;
    default:
        co_return Outcome::serverUnavailable;
    }
}

Task<void> AccountAPIProfileStore::recordTermsAcceptance(std::string termsDate, std::string accessToken) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["p_terms_date"] = std::move(termsDate);
    auto pending = post(termsAcceptancePath, FoundationJSONWriter().write(body), std::move(accessToken));
    const HTTPExchange exchange = co_await std::move(pending);
    // Nothing in a successful reply is read, so the status alone confirms the record.
    validate(exchange.response, exchange.body, {200});
}

Task<nlohmann::json> AccountAPIProfileStore::patch(nlohmann::ordered_json body, std::string userID,
                                                   std::string accessToken, std::vector<RowFilter> filters) const {
    // The id filter is added here and not left to the callers, so no patch goes out without naming
    // a row. Further filters only narrow it, because the row service requires all of them to
    // match.
    std::vector<RowFilter> query{{"id", "eq." + userID}};
    query.insert(query.end(), filters.begin(), filters.end());
    const std::string url = AccountRowRequest::url(baseURL_, profilesPath, query);
    std::string text = FoundationJSONWriter().write(body);
    // The representation preference makes the service return the changed row, which the callers
    // need to confirm their write.
    HTTPRequest request = AccountRowRequest::make("PATCH", url, accessToken, "return=representation", std::move(text));
    auto pending = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(pending);
    // Has to come before validate, which does not expect 403 and would hide the demand to sign in
    // again behind a server error.
    if (isReauthRequired(exchange.response, exchange.body)) {
        throw AccountAuthError::make(AccountAuthError::Code::reauthRequired);
    }
    validate(exchange.response, exchange.body, {200, 204});
    std::optional<nlohmann::json> rows = JSONReading::parseIfValid(std::span<const std::uint8_t>(exchange.body));
    // Status 204 passes the check above, but without a JSON array there is no row to confirm, so
    // such a reply is an error here.
    if (!rows || !rows->is_array()) throw AccountProfileError::malformed("profiles patch: no representation returned");
    // The request succeeded but changed nothing, because no row had this id and met the other
    // filters. It gets its own error so that callers can tell it from a failed request.
    if (rows->empty()) throw AccountProfileError::noRowMatched();
    if (!rows->front().is_object()) throw AccountProfileError::malformed("profiles patch: representation is not a row");
    co_return std::move(rows->front());
}

// Returns the exchange without looking at the status. Each caller must check it, since for some of
// them a 409 or 403 is a meaningful answer.
Task<HTTPExchange> AccountAPIProfileStore::post(std::string path, std::string body, std::string accessToken) const {
    HTTPRequest request =
        AccountRowRequest::make("POST", AccountRowRequest::url(baseURL_, path), accessToken, std::nullopt, std::move(body));
    auto pending = execute_(std::move(request));
    co_return co_await std::move(pending);
}

void AccountAPIProfileStore::validate(const HTTPResponse& response, const Bytes& data,
                                      std::initializer_list<long> expecting) {
    if (std::find(expecting.begin(), expecting.end(), response.statusCode) != expecting.end()) return;
    std::optional<std::string> message;
    const std::optional<nlohmann::json> reply = JSONReading::parseIfValid(std::span<const std::uint8_t>(data));
    // Takes "message" if it is a text, otherwise "hint": {"message": 5, "hint": "retry"} gives
    // "retry". A body that is not a JSON object leaves the message empty, and the error still
    // carries the status.
    if (reply && reply->is_object()) {
        if (const auto text = reply->find("message"); text != reply->end() && text->is_string()) {
            message = text->get<std::string>();
        } else if (const auto hint = reply->find("hint"); hint != reply->end() && hint->is_string()) {
            message = hint->get<std::string>();
        }
    }
    throw AccountProfileError::server(static_cast<int>(response.statusCode), std::move(message));
}

bool AccountAPIProfileStore::isReauthRequired(const HTTPResponse& response, const Bytes& data) {
    // Both the status and the error word must match. Any other 403, or one with an unreadable
    // body, gives false and is left to the caller's general status check.
    if (response.statusCode != 403) return false;
    const std::optional<nlohmann::json> reply = JSONReading::parseIfValid(std::span<const std::uint8_t>(data));
    if (!reply || !reply->is_object()) return false;
    const auto error = reply->find("error");
    return error != reply->end() && error->is_string() && error->get_ref<const std::string&>() == "reauth_required";
}

// Gives callers outside this file the same strict 64-digit reading that the backup challenge uses
// for its nonce.
std::optional<Bytes> AccountAPIProfileStore::hexBytes(std::string_view text) {
    return profileStoreHex32(text);
}

std::optional<Bytes> AccountAPIProfileStore::lowercaseHexBytes(std::string_view text) {
    return AccountWireValues::lowercaseHex32(text);
}

} // namespace velmora
