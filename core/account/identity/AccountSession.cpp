/*
 * Turns an account session into its stored JSON form and back, and decides when its access token
 * counts as expired. Decoding is strict about what it needs: the helpers find a member and check
 * its type, and the first problem throws an error naming that member. Members it does not know are
 * ignored, so they do not survive a decode followed by an encode.
 */
#include "core/account/identity/AccountSession.hpp"

#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <cmath>

namespace velmora {

namespace {

// The returned reference points into `object`, which must outlive it. A member that is present but
// null is returned as it is, so a required null fails later as a wrong type, not as a missing
// member.
const nlohmann::json& sessionMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end()) throw AccountSessionDecodingError(std::string("no \"") + key + "\"");
    return *found;
}

std::string sessionString(const nlohmann::json& object, const char* key) {
    const auto& value = sessionMember(object, key);
    if (!value.is_string()) throw AccountSessionDecodingError(std::string("\"") + key + "\" is not a string");
    return value.get<std::string>();
}

// Optional members: absent or null reads as none.
const nlohmann::json* optionalSessionMember(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) return nullptr;
    return &*found;
}

} // namespace

bool AccountSession::isExpired(Date now, double leewaySeconds) const {
    // The leeway moves the limit earlier. With expiresAt at 1000 and a leeway of 60, the session
    // counts as expired from 940 on, 940 included.
    return now >= expiresAt.addingTimeInterval(-leewaySeconds);
}

std::string AccountSession::encodedJSON() const {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["accessToken"] = accessToken;
    object["refreshToken"] = refreshToken;
    object["expiresAt"] = expiresAt.timeIntervalSinceReferenceDate();
    object["userID"] = userID;
    if (email) object["email"] = *email;
    // Tests whether the flag is known, not its value: a known false is written as false, and only
    // an unknown flag is left out.
    if (registered) object["registered"] = *registered;
    return FoundationJSONWriter().write(object);
}

AccountSession AccountSession::decodeJSON(std::string_view json) {
    const auto parsed = JSONReading::parseIfValid(json);
    if (!parsed) throw AccountSessionDecodingError("not JSON");
    if (!parsed->is_object()) throw AccountSessionDecodingError("not a JSON object");
    const nlohmann::json& object = *parsed;

    AccountSession session;
    session.accessToken = sessionString(object, "accessToken");
    session.refreshToken = sessionString(object, "refreshToken");
    const auto& expires = sessionMember(object, "expiresAt");
    // Integers pass as well as fractions, and both are read as a double.
    if (!expires.is_number()) throw AccountSessionDecodingError("\"expiresAt\" is not a number");
    const double seconds = expires.get<double>();
    if (!std::isfinite(seconds)) throw AccountSessionDecodingError("\"expiresAt\" is not finite");
    session.expiresAt = Date(seconds);
    session.userID = sessionString(object, "userID");
    if (const auto* email = optionalSessionMember(object, "email")) {
        if (!email->is_string()) throw AccountSessionDecodingError("\"email\" is not a string");
        session.email = email->get<std::string>();
    }
    if (const auto* registered = optionalSessionMember(object, "registered")) {
        if (!registered->is_boolean()) throw AccountSessionDecodingError("\"registered\" is not a boolean");
        session.registered = registered->get<bool>();
    }
    return session;
}

} // namespace velmora
