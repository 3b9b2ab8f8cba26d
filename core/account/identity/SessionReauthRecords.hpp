#pragma once

#include "platform/foundation/Bytes.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Why a signed-in session proves itself again.
enum class SessionReauthPurpose { sessions, delete_, keys };
const std::vector<SessionReauthPurpose>& allSessionReauthPurposes();
// "sessions", "delete", "keys".
std::string_view rawValue(SessionReauthPurpose purpose);
// Exact raw values only.
std::optional<SessionReauthPurpose> sessionReauthPurposeFromRawValue(std::string_view raw);

// The challenge the service issues for one re-authentication.
struct SessionReauthChallenge {
    SessionReauthPurpose purpose = SessionReauthPurpose::sessions; // as asked, not read from the reply
    std::string challengeID;
    std::string accountID;
    std::string sessionID;
    Bytes nonce; // 32 bytes
    std::int64_t expiresAt = 0; // seconds since 1970

    friend bool operator==(const SessionReauthChallenge&, const SessionReauthChallenge&) = default;

    // From the challenge reply: "challenge_id", "account_id", "session_id" strings,
    // "nonce" 64 lower-case hexadecimal digits, "expires_at" an integral number
    // from 1 to the largest signed 64-bit value (not a boolean). None otherwise.
    static std::optional<SessionReauthChallenge> fromJSON(std::string_view body, SessionReauthPurpose purpose);
};

// The proof by password.
struct SessionReauthProof {
    std::string challengeID;
    std::string authHash;
    Bytes signature;

    friend bool operator==(const SessionReauthProof&, const SessionReauthProof&) = default;
    // {"challenge_id", "auth_hash", "signature" in lower-case hexadecimal}.
    std::string body() const;
    // "SessionReauthProof(challenge: <id>)": never the hash or the signature.
    std::string description() const;
};

// Asks the service to e-mail a code for a challenge.
struct SessionReauthCodeStart {
    std::string challengeID;
    Bytes signature;

    friend bool operator==(const SessionReauthCodeStart&, const SessionReauthCodeStart&) = default;
    // {"challenge_id", "signature" in lower-case hexadecimal}.
    std::string body() const;
    std::string description() const;
};

// Answers with the e-mailed code (trimmed of white space and line breaks at both ends).
struct SessionReauthCodeVerify {
    SessionReauthCodeVerify(std::string challengeID, std::string_view code);
    std::string challengeID;
    std::string code;

    friend bool operator==(const SessionReauthCodeVerify&, const SessionReauthCodeVerify&) = default;
    // {"challenge_id", "code"}.
    std::string body() const;
    std::string description() const;
};

} // namespace velmora
