#pragma once

#include "app/model/json/Json.hpp"
#include "platform/crypto/SecureBytes.hpp"
#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/Mutex.hpp"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

namespace velmora {

class Clock;
class KeychainManager;
class UserDefaults;

// A refusal of an invitation token. what() is the user-facing description
// the join sheet shows for the same refusal of the invitation manager.
class InvitationTokenError : public std::runtime_error {
public:
    enum class Code {
        invalidTokenFormat,    // "Invalid invitation token format"
        rateLimitExceeded,     // "Too many invitations sent recently"
        invalidTokenSignature, // "Invalid invitation token signature"
        invitationExpired,     // "This invitation has expired"
    };

    explicit InvitationTokenError(Code code);
    Code code() const { return code_; }
    static std::string describe(Code code);

    friend bool operator==(const InvitationTokenError& lhs, const InvitationTokenError& rhs) {
        return lhs.code_ == rhs.code_;
    }

private:
    Code code_;
};

// The signed body of an invitation token. Its JSON form is one object with
// exactly the keys "invitationId", "pinboardId", "email", "expiresAt" and
// "issuedAt", written in that order; identifiers as upper-case UUID text (read
// in either case), dates as seconds since 2001-01-01T00:00:00Z.
struct TokenPayload {
    Uuid invitationId;
    Uuid pinboardId;
    std::string email;
    Date expiresAt;
    Date issuedAt;

    Json toJson() const;
    // Throws DecodingError when a key is missing, null or of the wrong type, or
    // an identifier is not UUID text. Other keys are ignored.
    static TokenPayload fromJson(const Json& value, const std::string& path = "");

    // The UTF-8 bytes of the compact JSON text, as they are signed.
    Bytes encode() const;
    // Throws DecodingError for bytes that are not JSON or not a complete payload.
    static TokenPayload decode(std::span<const std::uint8_t> bytes);

    friend bool operator==(const TokenPayload&, const TokenPayload&) = default;
};

// Where the one token signing key lives between runs: the keychain data item
// "invitation_signing_key".
class InvitationSigningKeyStore {
public:
    virtual ~InvitationSigningKeyStore() = default;
    // The stored bytes, or nullopt when no item exists. Any other failure of
    // the keychain throws: it must never be taken for "no key".
    virtual std::optional<Bytes> readKey() = 0;
    // Stores the bytes, replacing an item that exists; throws when it cannot.
    virtual void storeKey(const Bytes& key) = 0;
};

// The key as a data item of the app's keychain front, in the login keychain:
// read without user interaction, recording authentication failures. The
// front's KeychainError passes through unchanged.
class KeychainInvitationSigningKeyStore final : public InvitationSigningKeyStore {
public:
    explicit KeychainInvitationSigningKeyStore(KeychainManager& keychain) : keychain_(keychain) {}

    std::optional<Bytes> readKey() override;
    void storeKey(const Bytes& key) override;

private:
    KeychainManager& keychain_;
};

// The checks an invitation token passes before anything it says is trusted:
// its format, the limit on validation attempts, and its signed layout
//
//     base64(payload JSON bytes) "." base64(HMAC-SHA256(payload JSON bytes))
//
// in the standard Base64 alphabet, each part with or without its trailing "=".
//
// Attempts are counted in the user defaults under "token_validation_" and the
// token's first 8 characters, as an array of attempt dates, so the limit holds
// across restarts. Every member is safe to call from any thread; the attempt
// check reads and writes its entry as one step.
class InvitationTokens {
public:
    // The base64url alphabet: neither ".", "+", "/" nor "=".
    static constexpr std::string_view validTokenCharacters =
        "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_";
    static constexpr std::size_t minimumTokenLength = 32;
    static constexpr std::size_t maximumTokenLength = 128;
    // The longest signed token text read: a payload naming an address of the
    // longest kind mail allows (254 characters), with room for escaping.
    static constexpr std::size_t maximumSignedTokenLength = 2048;

    static constexpr const char* signingKeyIdentifier = "invitation_signing_key";
    static constexpr std::size_t signingKeyByteCount = 32;

    static constexpr const char* validationAttemptKeyPrefix = "token_validation_";
    static constexpr std::size_t validationAttemptPrefixLength = 8;
    static constexpr std::size_t maximumValidationAttempts = 10;
    static constexpr std::chrono::seconds validationAttemptWindow{60};
    static constexpr std::chrono::seconds cacheExpirationInterval{300};

    InvitationTokens(std::shared_ptr<InvitationSigningKeyStore> keyStore, const Clock& clock, UserDefaults& defaults);
    InvitationTokens(const InvitationTokens&) = delete;
    InvitationTokens& operator=(const InvitationTokens&) = delete;

    // 32 to 128 characters, each one of validTokenCharacters; otherwise
    // invalidTokenFormat. The rule for a token without "." (see
    // validateCarriedTokenFormat).
    static void validateTokenFormat(std::string_view token);

    // The user defaults key that counts the attempts of `token`.
    static std::string validationAttemptKey(std::string_view token);

    // Counts one attempt of `token`: rateLimitExceeded, with nothing written,
    // when 10 or more attempts of tokens with the same first 8 characters lie
    // within the last 60 seconds; otherwise the attempt is recorded and dates
    // older than the window are dropped from the entry.
    void checkTokenValidationRateLimit(std::string_view token);

    // The signing key, made from the secure random source and stored when no
    // item exists. A failed store throws and gives no key. The stored bytes
    // are used as they are, whatever their length.
    SecureBytes getTokenSigningKey();

    // The token text for `payload`, signed with the signing key, both parts
    // padded.
    std::string signToken(const TokenPayload& payload);

    // Checks the signed layout, the signature and the payload's end, in that
    // order, and returns the payload:
    // - not exactly one ".", or a payload part that is not Base64: invalidTokenFormat;
    // - the key's failure passes through;
    // - a signature part that is not Base64, or differs from the code of the
    //   payload bytes (compared in constant time): invalidTokenSignature;
    // - payload bytes that are no complete payload: DecodingError;
    // - expiresAt not later than now: invitationExpired.
    // Nothing of the payload is read before its signature has been checked.
    TokenPayload validateAndDecodeToken(std::string_view token);

    // The format of a token as it is carried, typed or linked. A text without
    // "." must pass validateTokenFormat (and then fails validation, as it
    // carries no signature). A text with "." is a signed token, which can never
    // meet the 128-character rule: it must instead be 32 to
    // maximumSignedTokenLength characters of the standard Base64 alphabet, "="
    // and ".". Otherwise invalidTokenFormat. The deep-link parser and the join
    // sheet pass on exactly the texts this accepts.
    static void validateCarriedTokenFormat(std::string_view token);
    static bool isCarriedTokenFormat(std::string_view token);

    // The whole check of a carried token, in order: its format
    // (validateCarriedTokenFormat), the attempt limit, the validation. A text
    // of the wrong format fails before any attempt is counted.
    TokenPayload validateToken(std::string_view token);

    // The validation cache: the time of each token's last successful
    // validation, in memory only. Nothing here reads it to decide an outcome.
    void recordSuccessfulValidation(std::string_view token);
    // Keeps only the entries less than 300 seconds old.
    void removeExpiredCacheEntries();
    std::map<std::string, Date> tokenValidationCache() const;

private:
    static void validateSignedTokenFormat(std::string_view token);
    Date now() const;
    SecureBytes signingKeyLocked() REQUIRES(mutex_);

    const std::shared_ptr<InvitationSigningKeyStore> keyStore_;
    const Clock& clock_;
    UserDefaults& defaults_;
    mutable Mutex mutex_;
    std::map<std::string, Date> tokenValidationCache_ GUARDED_BY(mutex_);
};

} // namespace velmora
