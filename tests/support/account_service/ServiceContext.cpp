/*
 * Keeps the account service's state in a database and answers questions about it: who a token
 * belongs to, which sessions, challenges and reauthentication windows stand, and what was mailed.
 * Sign-in stores a session row and mints signed tokens that carry its origin_jti; authenticate
 * checks the token first and then that row, so ending a session cuts off tokens that have not yet
 * expired. Times are compared on the clock of now(), which adds a stored offset to the system
 * time. The free functions at the end handle JSON replies, random values, hex, text and dates for
 * these methods.
 */
#include "tests/support/account_service/ServiceContext.hpp"

#include "platform/crypto/HmacSha256.hpp"
#include "platform/crypto/Random.hpp"
#include "platform/foundation/Base64.hpp"

#include <openssl/crypto.h>

#include <chrono>
#include <ctime>
#include <iomanip>
#include <sstream>
#include <tuple>

namespace velmora::testing::account_service {

namespace service_context {

// Only a view: no bytes are copied, so the text must outlive the span.
std::span<const std::uint8_t> bytesOf(std::string_view text) {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string base64URL(std::string_view text) { return Base64::encodeURLSafe(bytesOf(text)); }

// The key comes first here but second in authenticationCode; swapping the two would still compile
// and yield wrong signatures.
std::string hmacSignature(std::string_view key, std::string_view signingInput) {
    const HmacSha256::Mac mac = HmacSha256::authenticationCode(bytesOf(signingInput), bytesOf(key));
    return Base64::encodeURLSafe(mac);
}

} // namespace service_context

ServiceContext::ServiceContext(const std::filesystem::path& stateFile, std::filesystem::path givenStorageFolder,
                               TestAccountServiceSettings givenSettings)
    : settings(std::move(givenSettings)), storageFolder(std::move(givenStorageFolder)), database(stateFile) {
    // The constructor takes the mutex itself. The other methods here use the database without
    // taking it, so locking is left to their callers.
    MutexLock lock(mutex);
    // The random argument is drawn at each construction, but the key in use is whatever setting()
    // returns. Tokens from an earlier run verify only if that is the same key as before.
    tokenKey = database.setting("token_key", randomToken(32));
    storageKey = database.setting("storage_key", randomToken(32));
    // The offset is kept as text, and stoll throws on text that does not start with a number,
    // which ends construction.
    clockOffset = std::stoll(database.setting("clock_offset", "0"));
}

// Seconds since 1970 plus the offset, so moving the offset shifts token, window and challenge
// expiry together. With a wall time of 1000 and an offset of 3600 this gives 4600, and a token
// with exp 4600 already counts as expired.
std::int64_t ServiceContext::now() const {
    const auto wall = std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::system_clock::now().time_since_epoch());
    return wall.count() + clockOffset.load();
}

// The signature covers the encoded header and payload with the dot between them, not the raw JSON.
// The key is the text of tokenKey as it stands; it is not decoded from Base64 first.
std::string ServiceContext::signJWT(const Json& claims) const {
    const std::string header = service_context::base64URL(R"({"alg":"HS256","typ":"JWT"})");
    const std::string payload = service_context::base64URL(claims.dump());
    const std::string signingInput = header + "." + payload;
    return signingInput + "." + service_context::hmacSignature(tokenKey, signingInput);
}

// Checks form, signature and algorithm only. Expiry, token_use, client and session are left to
// authenticate, so a result from here alone does not mean the bearer is signed in.
std::optional<Json> ServiceContext::verifiedClaims(std::string_view token) const {
    const std::size_t first = token.find('.');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = token.find('.', first + 1);
    // Exactly two dots are allowed. In "aa.bbb.cc" they sit at 2 and 6, so the signed part is
    // "aa.bbb" and the payload is the 3 characters from index 3.
    if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) return std::nullopt;
    const std::string_view signingInput = token.substr(0, second);
    const std::string expected = service_context::hmacSignature(tokenKey, signingInput);
    // The signature is compared before anything is decoded, so the JSON parser sees only text that
    // was signed with tokenKey.
    if (!sameSecret(expected, token.substr(second + 1))) return std::nullopt;
    const std::optional<Bytes> header = Base64::decodeURLSafe(token.substr(0, first));
    const std::optional<Bytes> payload = Base64::decodeURLSafe(token.substr(first + 1, second - first - 1));
    if (!header || !payload) return std::nullopt;
    // With exceptions turned off, malformed JSON comes back as a discarded value, which
    // is_object() then rejects.
    const Json headerJSON = Json::parse(header->begin(), header->end(), nullptr, false);
    if (!headerJSON.is_object() || headerJSON.value("alg", "") != "HS256") return std::nullopt;
    Json claims = Json::parse(payload->begin(), payload->end(), nullptr, false);
    if (!claims.is_object()) return std::nullopt;
    return claims;
}

std::pair<std::string, std::string> ServiceContext::mintTokens(const std::string& accountID,
                                                                const std::string& originJTI) {
    // An account without a users row still gets tokens, with an empty email claim.
    const std::string email = emailOfAccount(accountID).value_or("");
    // The clock is read once so that both tokens share iat and exp: issued at 1000 with
    // accessTokenSeconds of 300, both end at 1300. No session row is written here; originJTI must
    // name an existing one or authenticate will refuse the access token.
    const std::int64_t issued = now();
    const std::int64_t expires = issued + settings.accessTokenSeconds;
    const Json access = {{"sub", accountID},          {"account_id", accountID}, {"client_id", settings.clientID},
                         {"origin_jti", originJTI},   {"jti", randomLowerUUID()}, {"token_use", "access"},
                         {"email", email},            {"iat", issued},           {"exp", expires},
                         {"iss", "https://" + settings.identityHost()}};
    // The "id" value of token_use is what makes authenticate turn this token away as a bearer,
    // although its signature is valid.
    const Json id = {{"sub", accountID}, {"aud", settings.clientID}, {"email", email}, {"token_use", "id"},
                     {"origin_jti", originJTI}, {"iat", issued}, {"exp", expires}};
    return {signJWT(access), signJWT(id)};
}

// Each call opens a new session and leaves the account's other sessions alone. The refresh token
// is plain random text, not a JWT, and is known only through its session row.
TestAccountService::IssuedTokens ServiceContext::issueSignIn(const std::string& accountID) {
    TestAccountService::IssuedTokens tokens;
    tokens.originJTI = randomLowerUUID();
    tokens.refreshToken = randomToken(48);
    Statement insert = database.prepare(
        "INSERT INTO sessions (origin_jti, account_id, refresh_token, created_at) VALUES (?, ?, ?, ?)");
    insert.bind(1, std::string_view(tokens.originJTI)).bind(2, std::string_view(accountID))
        .bind(3, std::string_view(tokens.refreshToken)).bind(4, now());
    insert.step();
    // mintTokens returns the access token first and the id token second; both are strings, so a
    // swap would go unnoticed by the compiler.
    std::tie(tokens.accessToken, tokens.idToken) = mintTokens(accountID, tokens.originJTI);
    return tokens;
}

std::optional<BearerIdentity> ServiceContext::authenticate(const httplib::Request& request,
                                                           httplib::Response& response, APIFamily family) {
    // Writes the 401 reply in the shape the called API family uses and returns nullopt, so a check
    // can refuse and leave in one statement. The caller should then send the response as it is.
    const auto refuse = [&](std::string_view functionsWord, std::string_view rowsMessage) {
        if (family == APIFamily::functions) {
            replyJSON(response, 401, {{"error", functionsWord}});
        } else {
            replyJSON(response, 401, {{"code", "PGRST301"}, {"message", rowsMessage}, {"details", nullptr},
                                      {"hint", nullptr}});
        }
        return std::nullopt;
    };
    const std::string header = request.get_header_value("Authorization");
    constexpr std::string_view scheme = "Bearer ";
    // The scheme is matched with exact case, and a header of just "Bearer " is refused because
    // nothing follows it.
    if (header.size() <= scheme.size() || header.compare(0, scheme.size(), scheme) != 0) {
        return refuse("missing token", "No suitable key or wrong key type");
    }
    const std::optional<Json> claims = verifiedClaims(std::string_view(header).substr(scheme.size()));
    if (!claims || claims->value("token_use", "") != "access") return refuse("invalid token", "JWT invalid");
    const Json expiry = claims->value("exp", Json());
    // A token is expired in the very second named by exp. A missing or non-integer exp takes the
    // same path, since the default is a null value.
    if (!expiry.is_number_integer() || expiry.get<std::int64_t>() <= now()) {
        return refuse("token expired", "JWT expired");
    }
    if (claims->value("client_id", "") != settings.clientID) return refuse("invalid token", "JWT invalid");
    BearerIdentity identity{claims->value("account_id", ""), claims->value("origin_jti", ""),
                            claims->value("email", "")};
    Statement session = database.prepare("SELECT ended, account_id FROM sessions WHERE origin_jti = ?");
    session.bind(1, std::string_view(identity.originJTI));
    // The session row must exist and belong to the account named in the token. Only then is its
    // ended flag read, so a closed session gets its own answer instead of "invalid token".
    if (!session.step() || session.text(1) != identity.accountID) return refuse("invalid token", "JWT invalid");
    if (session.integer(0) != 0) return refuse("session ended", "JWT session ended");
    // Reached only after all checks pass, so refused requests learn nothing about a pending
    // deletion from this method.
    notePendingDeletion(identity.accountID, response);
    return identity;
}

void ServiceContext::notePendingDeletion(const std::string& accountID, httplib::Response& response) {
    Statement read = database.prepare("SELECT delete_at FROM scheduled_deletions WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    // What the account's deletion stands at when the reply leaves: one header, the latest word.
    response.headers.erase("Velmora-Pending-Deletion");
    // set_header adds an entry to a multimap and does not replace one, hence the erase before it.
    // An account with no scheduled row gets "none", so the header is present either way.
    response.set_header("Velmora-Pending-Deletion", read.step() ? iso8601(read.integer(0)) : std::string("none"));
}

std::optional<std::string> ServiceContext::accountForEmail(std::string_view email) {
    Statement read = database.prepare("SELECT account_id FROM users WHERE email_key = ?");
    read.bind(1, lowercasedASCII(trimmedSpaces(email)));
    if (!read.step()) return std::nullopt;
    return read.text(0);
}

std::optional<std::string> ServiceContext::emailOfAccount(const std::string& accountID) {
    Statement read = database.prepare("SELECT email FROM users WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    return read.text(0);
}

// Nothing comes back when there is no profile, when its JSON does not parse, or when the member is
// missing or not a string; stringMember covers the last three cases.
std::optional<std::string> ServiceContext::commitmentOf(const std::string& accountID) {
    Statement read = database.prepare("SELECT row_json FROM profiles WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    if (!read.step()) return std::nullopt;
    const Json row = Json::parse(read.text(0), nullptr, false);
    return stringMember(row, "vault_key_commitment");
}

// Sends nothing; the message is a row in outbox. The address is stored twice, folded like the key
// in accountForEmail for lookup and as given.
void ServiceContext::mail(const std::string& email, const std::string& purpose, const std::string& code) {
    Statement insert = database.prepare(
        "INSERT INTO outbox (email_key, email, purpose, code, sent_at) VALUES (?, ?, ?, ?, ?)");
    insert.bind(1, lowercasedASCII(trimmedSpaces(email))).bind(2, std::string_view(email))
        .bind(3, std::string_view(purpose)).bind(4, std::string_view(code)).bind(5, now());
    insert.step();
}

bool ServiceContext::holdsWindow(const std::string& accountID, const std::string& originJTI,
                                 std::string_view purpose) {
    Statement read = database.prepare(
        "SELECT ends_at FROM reauth_windows WHERE account_id = ? AND origin_jti = ? AND purpose = ?");
    read.bind(1, std::string_view(accountID)).bind(2, std::string_view(originJTI)).bind(3, purpose);
    // The window belongs to one account, session and purpose together, so a window opened in one
    // session does not serve another. It is already closed when ends_at equals now().
    return read.step() && read.integer(0) > now();
}

void ServiceContext::endSessionsWhere(std::string_view condition, const std::string& value) {
    // The condition becomes part of the SQL text, so it must be a fragment written in code with
    // one placeholder, such as "account_id = ?"; outside input belongs in value, which is bound.
    // Rows are flagged and kept, which lets authenticate tell an ended session from an unknown
    // one.
    Statement update = database.prepare("UPDATE sessions SET ended = 1 WHERE " + std::string(condition));
    update.bind(1, std::string_view(value));
    update.step();
}

// --- Helpers -------------------------------------------------------------------------------------

void replyJSON(httplib::Response& response, int status, const Json& body) {
    response.status = status;
    response.set_content(body.dump(), "application/json");
}

// An empty body, broken JSON and valid JSON of another kind, such as an array, all give nullopt,
// so callers need a single check.
std::optional<Json> jsonObjectBody(const httplib::Request& request) {
    Json body = Json::parse(request.body, nullptr, false);
    if (!body.is_object()) return std::nullopt;
    return body;
}

// Also accepts the discarded value left by a failed parse, because the object check comes before
// find. A null or numeric member counts as absent.
std::optional<std::string> stringMember(const Json& object, std::string_view key) {
    if (!object.is_object()) return std::nullopt;
    const auto found = object.find(key);
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

std::string randomLowerUUID() {
    Bytes bytes = Random::bytes(16);
    // Bytes 6 and 8 carry the version and variant of a random UUID. 0xAB in byte 6 becomes 0x4B,
    // and 0xFF in byte 8 becomes 0xBF; the other 122 bits stay random.
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);
    const std::string hex = lowerHexText(bytes);
    return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
           hex.substr(20);
}

std::string randomCode() {
    const Bytes bytes = Random::bytes(4);
    // Widening before the shift matters: a plain byte would be promoted to int, and shifting it by
    // 24 could reach the sign bit.
    const std::uint32_t value = (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
                                (std::uint32_t{bytes[2]} << 8) | std::uint32_t{bytes[3]};
    std::ostringstream text;
    // Padding keeps the code at six digits. The bytes 00 0F 42 47 make 1000007, which leaves 7 and
    // gives "000007"; treat the code as text, since a number would lose the zeros.
    text << std::setw(6) << std::setfill('0') << (value % 1000000);
    return text.str();
}

// The argument counts random bytes, not characters: 48 bytes become 64 characters.
std::string randomToken(std::size_t bytes) { return Base64::encodeURLSafe(Random::bytes(bytes)); }

std::string lowerHexText(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0F]);
    }
    return text;
}

// Strict inverse of lowerHexText: "1f" gives 1 * 16 + 15 = 31, while "1F" and odd lengths are
// refused. Empty text is valid and gives an empty vector, so callers who need a length must check
// it, as isLowerHex64 does.
std::optional<std::vector<std::uint8_t>> lowerHexBytes(std::string_view text) {
    if (text.size() % 2 != 0) return std::nullopt;
    const auto value = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> bytes;
    bytes.reserve(text.size() / 2);
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = value(text[i]);
        const int low = value(text[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

bool isLowerHex64(std::string_view text) { return text.size() == 64 && lowerHexBytes(text).has_value(); }

// Tests the 8-4-4-4-12 shape in lowercase only; the version and variant digits are not looked at.
// What randomLowerUUID makes passes.
bool isCanonicalUUID(std::string_view text) {
    if (text.size() != 36) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (c != '-') return false;
        } else if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string lowercasedASCII(std::string_view text) {
    std::string lowered(text);
    for (char& c : lowered) {
        // Works on bytes and ignores the locale, so UTF-8 letters outside ASCII stay as they are
        // and an uppercase one does not match its lowercase form.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered;
}

std::string trimmedSpaces(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    // Text made only of blanks has no first character to keep and becomes empty. Otherwise inner
    // blanks survive: "\t a b\n" has its ends at 2 and 4 and gives "a b".
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(blanks);
    return std::string(text.substr(first, last - first + 1));
}

std::string iso8601(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // gmtime_r fills the caller's own struct in UTC, so the literal Z in the format is true and
    // threads do not share a buffer. Zero gives "1970-01-01T00:00:00Z".
    gmtime_r(&time, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts);
    return text;
}

std::optional<std::int64_t> parseISO8601(std::string_view text) {
    // YYYY-MM-DDTHH:MM:SS, optional fraction, then "Z".
    const std::string value(text);
    std::tm parts{};
    // strptime needs terminated text, which a string_view does not promise, hence the copy above.
    const char* rest = strptime(value.c_str(), "%Y-%m-%dT%H:%M:%S", &parts);
    if (rest == nullptr) return std::nullopt;
    if (*rest == '.') {
        ++rest;
        // A dot must be followed by a digit. The fraction is skipped, not rounded:
        // "1970-01-01T00:01:00.9Z" gives 60.
        if (*rest < '0' || *rest > '9') return std::nullopt;
        while (*rest >= '0' && *rest <= '9') ++rest;
    }
    // The remainder must be exactly "Z", so offsets such as "+00:00" and trailing text are
    // refused.
    if (std::string_view(rest) != "Z") return std::nullopt;
    return static_cast<std::int64_t>(timegm(&parts));
}

bool sameSecret(std::string_view a, std::string_view b) {
    // The sizes must match first, because CRYPTO_memcmp reads a.size() bytes from both. Its
    // running time does not depend on where the contents differ, unlike that of ==.
    return a.size() == b.size() && CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace velmora::testing::account_service

namespace velmora::testing::account_service {

bool ServiceContext::hasPassword(const std::string& accountID) {
    Statement read = database.prepare("SELECT auth_hash FROM users WHERE account_id = ?");
    read.bind(1, std::string_view(accountID));
    // False both for an unknown account and for one whose auth_hash is NULL; callers cannot tell
    // these apart here.
    return read.step() && !read.isNull(0);
}

void ServiceContext::openWindow(const std::string& accountID, const std::string& originJTI,
                                std::string_view purpose, std::int64_t endsAt) {
    // endsAt is a moment on the scale of now(), not a duration, since holdsWindow compares the
    // two. OR REPLACE overwrites a row that clashes on a unique key, so a later call may shorten a
    // window as well as extend it.
    Statement write = database.prepare(
        "INSERT OR REPLACE INTO reauth_windows (account_id, origin_jti, purpose, ends_at) VALUES (?, ?, ?, ?)");
    write.bind(1, std::string_view(accountID)).bind(2, std::string_view(originJTI)).bind(3, purpose).bind(4, endsAt);
    write.step();
}

ServiceContext::Challenge ServiceContext::issueChallenge(std::string_view kind, const std::string& accountID,
                                                         const std::string& sessionID, std::string_view purpose) {
    Challenge issued;
    issued.challengeID = randomLowerUUID();
    issued.kind = kind;
    issued.accountID = accountID;
    issued.sessionID = sessionID;
    issued.purpose = purpose;
    // 32 random bytes make 64 hex digits, the form isLowerHex64 accepts.
    issued.nonceHex = lowerHexText(Random::bytes(32));
    issued.expiresAt = now() + settings.challengeSeconds;
    // used, code, code_expires_at and attempts are not listed, so a new row starts with whatever
    // defaults the table gives them.
    Statement write = database.prepare(
        "INSERT INTO challenges (challenge_id, kind, account_id, session_id, purpose, nonce, expires_at) "
        "VALUES (?, ?, ?, ?, ?, ?, ?)");
    write.bind(1, std::string_view(issued.challengeID)).bind(2, kind).bind(3, std::string_view(accountID))
        .bind(4, std::string_view(sessionID)).bind(5, purpose).bind(6, std::string_view(issued.nonceHex))
        .bind(7, issued.expiresAt);
    write.step();
    return issued;
}

// Returns the row even when it is used or past expiresAt, so the caller must check both before
// accepting an answer.
std::optional<ServiceContext::Challenge> ServiceContext::challenge(const std::string& challengeID) {
    Statement read = database.prepare(
        "SELECT challenge_id, kind, account_id, session_id, purpose, nonce, expires_at, used, code, "
        "code_expires_at, attempts FROM challenges WHERE challenge_id = ?");
    read.bind(1, std::string_view(challengeID));
    if (!read.step()) return std::nullopt;
    Challenge found;
    // Columns are read by position, so a change to the SELECT list has to be matched by the
    // indices below.
    found.challengeID = read.text(0);
    found.kind = read.text(1);
    found.accountID = read.text(2);
    found.sessionID = read.text(3);
    found.purpose = read.text(4);
    found.nonceHex = read.text(5);
    found.expiresAt = read.integer(6);
    found.used = read.integer(7) != 0;
    found.code = read.optionalText(8);
    found.codeExpiresAt = read.integer(9);
    found.attempts = read.integer(10);
    return found;
}

void ServiceContext::markChallengeUsed(const std::string& challengeID) {
    // The row stays, so a second use can be recognised by its flag, while the code is wiped. An
    // unknown id changes nothing and is not reported, and an earlier use is not checked here.
    Statement write = database.prepare("UPDATE challenges SET used = 1, code = NULL WHERE challenge_id = ?");
    write.bind(1, std::string_view(challengeID));
    write.step();
}

} // namespace velmora::testing::account_service
