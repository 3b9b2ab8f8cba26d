/*
 * Reads the service's challenge reply and builds the JSON bodies that answer it. Parsing is all or
 * nothing: one missing or malformed member discards the whole reply. The challenge ID links the
 * records, since each body sends it back, and it is the only field the descriptions print, which
 * keeps hashes, signatures and codes out of them.
 */
#include "core/account/identity/SessionReauthRecords.hpp"

#include "core/account/profile/AccountWireValues.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Text.hpp"

namespace velmora {

namespace {

// A missing member and one of another type, null included, both give nothing, so `get` is reached
// only for a string and cannot throw a type error.
std::optional<std::string> reauthStringMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// `ordered_json` holds the members in the order the caller lists them, where plain
// `nlohmann::json` would sort them by name.
std::string reauthBody(std::initializer_list<std::pair<const char*, std::string>> members) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : members) object[key] = value;
    return FoundationJSONWriter().write(object);
}

} // namespace

// Built once on the first call and kept for the rest of the program, so the reference stays valid.
// A new purpose must be added here as well, or `sessionReauthPurposeFromRawValue` will not
// recognise its text.
const std::vector<SessionReauthPurpose>& allSessionReauthPurposes() {
    static const std::vector<SessionReauthPurpose> all{SessionReauthPurpose::sessions, SessionReauthPurpose::delete_,
                                                       SessionReauthPurpose::keys};
    return all;
}

std::string_view rawValue(SessionReauthPurpose purpose) {
    switch (purpose) {
    case SessionReauthPurpose::sessions: return "sessions";
    // The enumerator ends in an underscore because `delete` is a C++ keyword; the text sent and
    // read has none.
    case SessionReauthPurpose::delete_: return "delete";
    case SessionReauthPurpose::keys: return "keys";
    }
    return "sessions";
}

std::optional<SessionReauthPurpose> sessionReauthPurposeFromRawValue(std::string_view raw) {
    for (const auto purpose : allSessionReauthPurposes()) {
        if (rawValue(purpose) == raw) return purpose;
    }
    return std::nullopt;
}

std::optional<SessionReauthChallenge> SessionReauthChallenge::fromJSON(std::string_view body,
                                                                       SessionReauthPurpose purpose) {
    const auto parsed = JSONReading::parseIfValid(body);
    // Valid JSON of another shape, such as an array or a bare string, is turned away before
    // members are looked up.
    if (!parsed || !parsed->is_object()) return std::nullopt;
    auto challengeID = reauthStringMember(*parsed, "challenge_id");
    auto accountID = reauthStringMember(*parsed, "account_id");
    auto sessionID = reauthStringMember(*parsed, "session_id");
    const auto nonceText = reauthStringMember(*parsed, "nonce");
    // This test must precede the dereferences below, the first being the nonce text on the next
    // line.
    if (!challengeID || !accountID || !sessionID || !nonceText) return std::nullopt;
    auto nonce = AccountWireValues::lowercaseHex32(*nonceText);
    if (!nonce) return std::nullopt;
    const auto expires = parsed->find("expires_at");
    if (expires == parsed->end()) return std::nullopt;
    const auto expiresAt = AccountWireValues::positiveInt64(*expires);
    if (!expiresAt) return std::nullopt;

    // Filled only after the last check has passed, so a caller never receives a partly read
    // challenge.
    SessionReauthChallenge challenge;
    challenge.purpose = purpose;
    challenge.challengeID = std::move(*challengeID);
    challenge.accountID = std::move(*accountID);
    challenge.sessionID = std::move(*sessionID);
    challenge.nonce = std::move(*nonce);
    challenge.expiresAt = *expiresAt;
    return challenge;
}

std::string SessionReauthProof::body() const {
    // The signature is raw bytes and JSON strings carry text, so each byte becomes two digits:
    // 0x0a is written "0a".
    return reauthBody({{"challenge_id", challengeID}, {"auth_hash", authHash}, {"signature", lowerHex(signature)}});
}

std::string SessionReauthProof::description() const { return "SessionReauthProof(challenge: " + challengeID + ")"; }

std::string SessionReauthCodeStart::body() const {
    return reauthBody({{"challenge_id", challengeID}, {"signature", lowerHex(signature)}});
}

std::string SessionReauthCodeStart::description() const {
    return "SessionReauthCodeStart(challenge: " + challengeID + ")";
}

// Trimming happens once, here, so `body` and the comparison both see the clean code: " 123456\n"
// is held as "123456". The challenge ID is kept exactly as given. Assigning to `code` later
// bypasses the trimming.
SessionReauthCodeVerify::SessionReauthCodeVerify(std::string challengeID, std::string_view code)
    : challengeID(std::move(challengeID)), code(Text::trimmingSpacesAndNewlines(code)) {}

std::string SessionReauthCodeVerify::body() const {
    return reauthBody({{"challenge_id", challengeID}, {"code", code}});
}

std::string SessionReauthCodeVerify::description() const {
    return "SessionReauthCodeVerify(challenge: " + challengeID + ")";
}

} // namespace velmora
