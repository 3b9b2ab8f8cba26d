/*
 * Issues and checks invitation tokens that carry their own payload: the Base64 of a JSON body, a
 * dot, and the Base64 of an HMAC-SHA256 code over that body. A check runs from format through
 * attempt limit to signature, and the body is parsed and its end compared with the clock only once
 * the signature matches. The signing key comes from the key store and is created on first need.
 * One mutex guards key access, the stored attempt lists and the cache of validation times, which
 * callers fill through a separate call.
 */
#include "app/collaboration/InvitationTokens.hpp"

#include "app/collaboration/CollaborationCoding.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/json/JsonObjectReader.hpp"
#include "platform/crypto/ConstantTime.hpp"
#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Base64.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/Clock.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// Leaves out "=" and ".", which the signed-token check admits on its own.
constexpr std::string_view standardBase64Characters =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Appends "=" until the length is a multiple of four, then decodes strictly:
// any character outside the alphabet, white space included, gives nothing.
std::optional<Bytes> decodePaddedPart(std::string_view part) {
    // Six characters gain two "=" to reach eight; a part whose length is already a multiple of
    // four is decoded as it stands.
    std::string padded(part);
    while (padded.size() % 4 != 0) {
        padded.push_back('=');
    }
    return Base64::decode(padded);
}

// Wipes a plain byte buffer that held key bytes.
void wipe(Bytes& bytes) {
    // The zeroing has to come before clear(), which only sets the size to zero and leaves the old
    // bytes in the buffer.
    if (!bytes.empty()) {
        secureZero(bytes.data(), bytes.size());
    }
    bytes.clear();
}


} // namespace

// --- InvitationTokenError ----------------------------------------------------

InvitationTokenError::InvitationTokenError(Code code) : std::runtime_error(describe(code)), code_(code) {}

std::string InvitationTokenError::describe(Code code) {
    switch (code) {
    case Code::invalidTokenFormat:
        return "Invalid invitation token format";
    case Code::rateLimitExceeded:
        return "Too many invitations sent recently";
    case Code::invalidTokenSignature:
        return "Invalid invitation token signature";
    case Code::invitationExpired:
        return "This invitation has expired";
    }
    // Reached only by a value outside the enumerators; the switch has no default, so a compiler
    // can still warn about an unhandled code.
    return "Invalid invitation token format";
}

// --- TokenPayload ------------------------------------------------------------

Json TokenPayload::toJson() const {
    // The names here must stay equal to those fromJson reads, or tokens signed by this code would
    // no longer decode.
    Json json = Json::object();
    json["invitationId"] = invitationId.uuidString();
    json["pinboardId"] = pinboardId.uuidString();
    json["email"] = email;
    json["expiresAt"] = JsonCoding::date(expiresAt);
    json["issuedAt"] = JsonCoding::date(issuedAt);
    return json;
}

TokenPayload TokenPayload::fromJson(const Json& value, const std::string& path) {
    JsonObjectReader reader(value, path);
    TokenPayload payload;
    payload.invitationId = CollaborationCoding::requiredUuid(reader, "invitationId");
    payload.pinboardId = CollaborationCoding::requiredUuid(reader, "pinboardId");
    payload.email = reader.requiredString("email");
    payload.expiresAt = reader.requiredDate("expiresAt");
    payload.issuedAt = reader.requiredDate("issuedAt");
    return payload;
}

// These exact bytes are what signToken signs. The checking side works on the bytes it received and
// never encodes the payload again, so the field order of the JSON does not matter to the
// signature.
Bytes TokenPayload::encode() const {
    const std::string text = JsonCoding::encode(toJson());
    return Bytes(text.begin(), text.end());
}

// The view borrows `bytes` without copying, so they must outlive the parse.
TokenPayload TokenPayload::decode(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return fromJson(JsonCoding::parse(text));
}

// --- KeychainInvitationSigningKeyStore ----------------------------------------

std::optional<Bytes> KeychainInvitationSigningKeyStore::readKey() {
    return keychain_.retrieveData(InvitationTokens::signingKeyIdentifier, false, false,
                                  KeychainImplementation::fileBased, true);
}

void KeychainInvitationSigningKeyStore::storeKey(const Bytes& key) {
    // Uses the same identifier and keychain implementation as readKey, so a stored key is found
    // again at the next read.
    keychain_.storeData(key, InvitationTokens::signingKeyIdentifier, KeychainWriteMode::addOrUpdate,
                        KeychainImplementation::fileBased);
}

// --- InvitationTokens ----------------------------------------------------------

InvitationTokens::InvitationTokens(std::shared_ptr<InvitationSigningKeyStore> keyStore, const Clock& clock,
                                   UserDefaults& defaults)
    : keyStore_(std::move(keyStore)), clock_(clock), defaults_(defaults) {}

Date InvitationTokens::now() const { return Date::fromTimePoint(clock_.wallNow()); }

// Both length limits are inclusive.
void InvitationTokens::validateTokenFormat(std::string_view token) {
    if (token.size() < minimumTokenLength || token.size() > maximumTokenLength) {
        throw InvitationTokenError(InvitationTokenError::Code::invalidTokenFormat);
    }
    // Every byte of a character outside ASCII is itself outside the alphabet.
    for (const char c : token) {
        if (validTokenCharacters.find(c) == std::string_view::npos) {
            throw InvitationTokenError(InvitationTokenError::Code::invalidTokenFormat);
        }
    }
}

// Looks only at length and alphabet. The number of dots is left to validateAndDecodeToken, so a
// token with two dots can pass here and is refused there.
void InvitationTokens::validateSignedTokenFormat(std::string_view token) {
    if (token.size() < minimumTokenLength || token.size() > maximumSignedTokenLength) {
        throw InvitationTokenError(InvitationTokenError::Code::invalidTokenFormat);
    }
    for (const char c : token) {
        if (c != '.' && c != '=' && standardBase64Characters.find(c) == std::string_view::npos) {
            throw InvitationTokenError(InvitationTokenError::Code::invalidTokenFormat);
        }
    }
}

// Tokens that agree in their first 8 characters share one attempt list.
std::string InvitationTokens::validationAttemptKey(std::string_view token) {
    // Tokens reach the attempt limit only after the format check, so their
    // first 8 characters are 8 bytes.
    return std::string(validationAttemptKeyPrefix) +
           std::string(token.substr(0, std::min(token.size(), validationAttemptPrefixLength)));
}

// Keeps a sliding window: the times of earlier attempts are stored per key, and those at or before
// the window's start are dropped. A refused attempt is not stored, so repeated refusals do not
// prolong the wait.
void InvitationTokens::checkTokenValidationRateLimit(std::string_view token) {
    const std::string key = validationAttemptKey(token);
    const Date current = now();
    const Date windowStart = current.addingTimeInterval(-static_cast<double>(validationAttemptWindow.count()));

    // Held from the read to the write, so two callers cannot both see the last free place and take
    // it.
    MutexLock lock(mutex_);
    DefaultsValue::Array kept;
    if (const auto stored = defaults_.arrayForKey(key)) {
        // If even one entry is not a date, the whole list counts as empty and is replaced by the
        // write below.
        const bool allDates =
            std::all_of(stored->begin(), stored->end(), [](const DefaultsValue& value) { return value.is<Date>(); });
        if (allDates) {
            for (const DefaultsValue& value : *stored) {
                if (*value.getIf<Date>() > windowStart) {
                    kept.push_back(value);
                }
            }
        }
    }
    // Compared before the current attempt is added, so exactly maximumValidationAttempts attempts
    // fit into one window and the next one throws.
    if (kept.size() >= maximumValidationAttempts) {
        throw InvitationTokenError(InvitationTokenError::Code::rateLimitExceeded);
    }
    kept.emplace_back(current);
    defaults_.set(key, DefaultsValue(std::move(kept)));
}

// The lock covers both reading and creating, so two first callers on this object cannot each make
// a key.
SecureBytes InvitationTokens::getTokenSigningKey() {
    MutexLock lock(mutex_);
    return signingKeyLocked();
}

// The caller must already hold mutex_.
SecureBytes InvitationTokens::signingKeyLocked() {
    // A read that fails for any reason but a missing item throws here, so a
    // locked or unreachable keyring never ends in a new key replacing the
    // stored one.
    if (auto stored = keyStore_->readKey()) {
        SecureBytes key(std::span<const std::uint8_t>(stored->data(), stored->size()));
        wipe(*stored);
        return key;
    }
    // No key is stored yet. The new one is returned only after storeKey succeeds; otherwise tokens
    // could be signed with a key that no later check could read back.
    SecureBytes key(signingKeyByteCount);
    Random::fill(std::span<std::uint8_t>(key.data(), key.size()));
    // The store takes plain Bytes, so a short-lived copy is needed; it is wiped on both the
    // success and the failure path.
    Bytes plain(key.begin(), key.end());
    try {
        keyStore_->storeKey(plain);
    } catch (...) {
        wipe(plain);
        throw;
    }
    wipe(plain);
    return key;
}

// The code covers the JSON bytes, not their Base64 text, which is why the check decodes the first
// part before computing its own code.
std::string InvitationTokens::signToken(const TokenPayload& payload) {
    const Bytes body = payload.encode();
    const SecureBytes key = getTokenSigningKey();
    const auto code = HmacSha256::authenticationCode(body, std::span<const std::uint8_t>(key.data(), key.size()));
    return Base64::encode(body) + "." + Base64::encode(code);
}

// Checks neither the alphabet nor the attempt limit; validateToken does both before calling this.
TokenPayload InvitationTokens::validateAndDecodeToken(std::string_view token) {
    // 1. Exactly one ".".
    const std::size_t separator = token.find('.');
    // "a.b" passes with the separator at 1, while "ab" and "a.b.c" are refused.
    if (separator == std::string_view::npos || token.find('.', separator + 1) != std::string_view::npos) {
        throw InvitationTokenError(InvitationTokenError::Code::invalidTokenFormat);
    }
    const std::string_view payloadPart = token.substr(0, separator);
    const std::string_view signaturePart = token.substr(separator + 1);

    // 2. The payload bytes; nothing in them is read before step 7.
    const auto body = decodePaddedPart(payloadPart);
    if (!body) {
        throw InvitationTokenError(InvitationTokenError::Code::invalidTokenFormat);
    }

    // 3, 4. The code of exactly those bytes under the signing key.
    const SecureBytes key = getTokenSigningKey();
    const auto code = HmacSha256::authenticationCode(*body, std::span<const std::uint8_t>(key.data(), key.size()));

    // 5, 6. The signature, compared in constant time; any length but 32 differs.
    const auto signature = decodePaddedPart(signaturePart);
    // A signature part that does not decode is reported as a bad signature, unlike an undecodable
    // payload, which is a format error.
    if (!signature || !constantTimeEquals(code, *signature)) {
        throw InvitationTokenError(InvitationTokenError::Code::invalidTokenSignature);
    }

    // 7. Only now is the payload read; the decoder's own error passes through.
    TokenPayload payload = TokenPayload::decode(*body);

    // 8. Its end must lie strictly after now.
    if (!(payload.expiresAt > now())) {
        throw InvitationTokenError(InvitationTokenError::Code::invitationExpired);
    }
    return payload;
}

// The presence of a dot alone picks the rule set, including the maximum length that applies.
void InvitationTokens::validateCarriedTokenFormat(std::string_view token) {
    if (token.find('.') == std::string_view::npos) {
        validateTokenFormat(token);
    } else {
        validateSignedTokenFormat(token);
    }
}

// Turns only token errors into false; any other exception passes through.
bool InvitationTokens::isCarriedTokenFormat(std::string_view token) {
    try {
        validateCarriedTokenFormat(token);
        return true;
    } catch (const InvitationTokenError&) {
        return false;
    }
}

// The format check runs first because the attempt key relies on it, and the limit comes before any
// key or signature work. An attempt therefore counts even when the signature turns out wrong. A
// token without a dot can pass the format check, but it too uses up an attempt and then fails with
// invalidTokenFormat.
TokenPayload InvitationTokens::validateToken(std::string_view token) {
    validateCarriedTokenFormat(token);
    checkTokenValidationRateLimit(token);
    return validateAndDecodeToken(token);
}

// Validating the same token again overwrites its time, so its cache age starts over.
void InvitationTokens::recordSuccessfulValidation(std::string_view token) {
    const Date current = now();
    MutexLock lock(mutex_);
    tokenValidationCache_[std::string(token)] = current;
}

// An entry exactly as old as the interval is removed. One dated after the current time, as when
// the clock was set back, has a negative age and stays.
void InvitationTokens::removeExpiredCacheEntries() {
    const Date current = now();
    const auto interval = static_cast<double>(cacheExpirationInterval.count());
    MutexLock lock(mutex_);
    std::erase_if(tokenValidationCache_,
                  [&](const auto& entry) { return !(current.timeIntervalSince(entry.second) < interval); });
}

// Returns a copy made under the lock, so the caller can walk it while other threads change the
// cache.
std::map<std::string, Date> InvitationTokens::tokenValidationCache() const {
    MutexLock lock(mutex_);
    return tokenValidationCache_;
}

} // namespace velmora
