/*
 * Runs authenticated requests to the sync service and turns each outcome into a reply or an error.
 * send goes through attemptWithRefresh, which calls attempt and, after an authentication refusal,
 * calls it once more with a forced token refresh. attempt fetches a token, builds the request,
 * runs execute_ and lets validate judge the status. validate reads Retry-After and the error body
 * through small parsers that give none for input they can't read, so a garbled body still ends in
 * an error for its status. The constructor sets execute_ and the allowed storage origins, on which
 * requests and upload checks rely.
 */
#include "core/sync/VelmoraSyncTransport.hpp"

#include "core/account/identity/AccountSessionEndGuard.hpp"
#include "core/sync/SyncTransportError.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/Clock.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

namespace velmora {

namespace {

// Counted in characters by firstCharacters, so the text may take more than 200 bytes.
constexpr std::size_t serverMessageLimit = 200;
// 10 × 1024 × 1024 × 1024 bytes; stands in when a quota refusal names no usable limit.
constexpr std::int64_t defaultStorageQuotaBytes = 10'737'418'240;
constexpr double shortestRetryAfter = 1;
// In seconds, so a server can ask for a wait of one day at most.
constexpr double longestRetryAfter = 86'400;

// Changes ASCII letters only and ignores the locale, which suits header names; other bytes stay as
// they are.
std::string accountLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// "host:port" of an https URL (port 443 when none is written); none for anything else.
std::optional<std::string> httpsOrigin(const std::string& url) {
    const auto parts = UrlComponents::parse(url);
    if (!parts || !parts->host || parts->lowercasedScheme() != "https") return std::nullopt;
    const auto host = parts->normalizedHost();
    if (!host || host->empty()) return std::nullopt;
    // Writing the default port out makes equal origins compare equal: host "a" without a port and
    // host "a" with port 443 both give "a:443". Path and query play no part.
    return *host + ":" + std::to_string(parts->port.value_or(443));
}

// The reply as a JSON object, or none.
std::optional<nlohmann::json> replyObject(const Bytes* body) {
    if (body == nullptr || body->empty()) return std::nullopt;
    // A body that is not JSON, such as an HTML error page, gives none here, so that reading an
    // error reply doesn't raise a second error over the first.
    auto json = JSONReading::parseIfValid(std::span<const std::uint8_t>(body->data(), body->size()));
    if (!json || !json->is_object()) return std::nullopt;
    return json;
}

std::optional<std::string> replyString(const nlohmann::json& object, const char* key) {
    const auto found = object.find(key);
    // A value of another type counts as missing and is not converted: 5 under the key gives none,
    // not "5".
    if (found == object.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
}

// The first `limit` characters (code points; bytes of text that is not UTF-8).
std::string firstCharacters(const std::string& text, std::size_t limit) {
    std::size_t count = 0;
    for (std::size_t index = 0; index < text.size(); ++index) {
        const auto byte = static_cast<unsigned char>(text[index]);
        // Bytes of the form 10xxxxxx continue a character, so they are not counted and the text is
        // never cut in front of one. With limit 1, the bytes C3 A9 21 give C3 A9, the whole first
        // character.
        if ((byte & 0xC0) == 0x80) continue;
        if (count == limit) return text.substr(0, index);
        ++count;
    }
    return text;
}

std::string retryAfterTrimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    return std::string(text);
}

// Accepts an optional sign and digits, and nothing else. Empty text, a lone sign, inner spaces and
// values beyond 64 bits give none.
std::optional<std::int64_t> decimalInteger(std::string_view text) {
    const bool plus = !text.empty() && text.front() == '+';
    // from_chars doesn't take a leading plus, so it is removed first. The flag then keeps "+-5"
    // from passing as a negative number, because the minus fails the digit test.
    if (plus) text.remove_prefix(1);
    const bool negative = !plus && !text.empty() && text.front() == '-';
    const std::string_view digits = negative ? text.substr(1) : text;
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone don't prove that the value fits: twenty nines pass the test above and are
    // refused here for overflow.
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// Days from 1970-01-01 to a civil date of the proleptic Gregorian calendar.
std::int64_t daysFromCivil(std::int64_t year, unsigned month, unsigned day) {
    // The year is counted from March, so January and February belong to the year before and the
    // leap day falls at the very end.
    year -= month <= 2 ? 1 : 0;
    // An era is 400 years, or 146,097 days. Division rounds toward zero, so negative years are
    // shifted first to round down.
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const auto yearOfEra = static_cast<unsigned>(year - era * 400);
    // March counts as month 0 and February as month 11. Adding -3 to an unsigned month wraps
    // around to the right result. The 153 spreads the 31- and 30-day months over each five-month
    // run: January 1 gives (153 × 10 + 2) / 5 = 306.
    const unsigned dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const unsigned dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // For 1970-01-01 the year is 1969, the era 4 and the day of the era 135,080; 4 × 146,097 +
    // 135,080 - 719,468 = 0.
    return era * 146097 + static_cast<std::int64_t>(dayOfEra) - 719468;
}

// Reads exactly two ASCII digits, so " 6" and "+6" fail. On failure out keeps its old value.
bool twoDigits(std::string_view text, std::size_t at, unsigned& out) {
    if (at + 2 > text.size()) return false;
    const char a = text[at];
    const char b = text[at + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9') return false;
    out = static_cast<unsigned>((a - '0') * 10 + (b - '0'));
    return true;
}

// "EEE, dd MMM yyyy HH:mm:ss 'GMT'" with English names, as HTTP writes dates.
std::optional<Date> parseHTTPDate(std::string_view text) {
    static constexpr std::array<std::string_view, 7> weekdays{"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static constexpr std::array<std::string_view, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // "Sun, 06 Nov 1994 08:49:37 GMT" is 29 characters.
    if (text.size() != 29) return std::nullopt;
    if (std::find(weekdays.begin(), weekdays.end(), text.substr(0, 3)) == weekdays.end()) return std::nullopt;
    // The length check above makes these fixed positions valid to read. The separators must be
    // exact: one space each, two colons and " GMT" at the end.
    if (text.substr(3, 2) != ", " || text[7] != ' ' || text[11] != ' ' || text[16] != ' ' || text[19] != ':' ||
        text[22] != ':' || text.substr(25) != " GMT") {
        return std::nullopt;
    }
    unsigned day = 0, hour = 0, minute = 0, second = 0, century = 0, yearInCentury = 0;
    if (!twoDigits(text, 5, day) || !twoDigits(text, 12, century) || !twoDigits(text, 14, yearInCentury) ||
        !twoDigits(text, 17, hour) || !twoDigits(text, 20, minute) || !twoDigits(text, 23, second)) {
        return std::nullopt;
    }
    const auto month = std::find(months.begin(), months.end(), text.substr(8, 3));
    if (month == months.end()) return std::nullopt;
    const auto monthNumber = static_cast<unsigned>(month - months.begin() + 1);
    const std::int64_t year = century * 100 + yearInCentury;
    // February is listed with 29 days, and the test below takes the 29th away in years that are
    // not leap years: 2000 keeps it, 1900 does not.
    static constexpr std::array<unsigned, 12> monthDays{31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    if (day < 1 || day > monthDays[monthNumber - 1] || (monthNumber == 2 && day == 29 && !leap)) return std::nullopt;
    // A leap second written as 60 is refused, and the date then reads as none.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    const std::int64_t days = daysFromCivil(year, monthNumber, day);
    // For the sample date above, 9,075 days × 86,400 + 8 × 3,600 + 49 × 60 + 37 gives 784,111,777
    // seconds.
    const double unixSeconds = static_cast<double>(days * 86'400 + hour * 3'600 + minute * 60 + second);
    return Date::fromTimeIntervalSince1970(unixSeconds);
}

// A Swift-like literal of a text: in double quotes, with quotes, backslashes and control characters escaped.
std::string plainQuoted(const std::string& text) {
    std::string out = "\"";
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escape[12];
                std::snprintf(escape, sizeof escape, "\\u{%x}", static_cast<unsigned>(c));
                out += escape;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

// A floating-point number as it prints plainly: shortest form, with ".0" when whole.
std::string plainNumber(double value) {
    // NaN and infinity are handled before the general path, which would otherwise find no dot or
    // "e" in "nan" or "inf" and append ".0".
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, error == std::errc() ? end : buffer);
    // 30 prints as "30" and becomes "30.0"; 0.5 and exponent forms such as "1e+20" stay as they
    // are.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

} // namespace

// 0001-01-01T00:00:00Z: before any time a record can carry.
const Date VelmoraSyncTransport::distantPast = Date(-63'113'904'000.0);

// Fails early on settings that no request could work with, so the other methods can use the token
// provider and the execute function without testing them.
VelmoraSyncTransport::VelmoraSyncTransport(Dependencies dependencies) : deps_(std::move(dependencies)) {
    if (deps_.baseURL.empty()) throw std::invalid_argument("VelmoraSyncTransport needs a base URL");
    if (!deps_.tokenProvider) throw std::invalid_argument("VelmoraSyncTransport needs a token provider");
    if (!deps_.execute) throw std::invalid_argument("VelmoraSyncTransport needs an execute function");
    const auto base = UrlComponents::parse(deps_.baseURL);
    if (!base || !base->scheme || !base->host) {
        throw std::invalid_argument("VelmoraSyncTransport's base URL is not an absolute URL");
    }
    // An http base URL is accepted for requests but adds no storage origin, so uploads then depend
    // on the configured origins alone.
    if (auto own = httpsOrigin(deps_.baseURL)) allowedStorageOrigins_.push_back(std::move(*own));
    for (const auto& origin : deps_.storageOrigins) {
        auto allowed = httpsOrigin(origin);
        // A bad entry stops construction instead of being dropped, which would show up only later
        // as refused uploads.
        if (!allowed) throw std::invalid_argument("VelmoraSyncTransport's storage origins must be https origins");
        allowedStorageOrigins_.push_back(std::move(*allowed));
    }
    // Requests must go through execute_ and not deps_.execute, or they would bypass the session
    // end guard when one is set.
    execute_ = deps_.sessionEndGuard ? deps_.sessionEndGuard->guarding(deps_.execute) : deps_.execute;
}

VelmoraSyncTransport::~VelmoraSyncTransport() = default;

// Wall-clock time, used to turn a Retry-After date into a wait. An injected clock takes the place
// of the system's here and in monotonicNow, so both readings come from the same source.
Date VelmoraSyncTransport::now() const {
    return deps_.clock != nullptr ? Date::fromTimePoint(deps_.clock->wallNow()) : Date::now();
}

// Meant for measuring spans: it doesn't jump when the wall clock is set, and its values can't be
// compared with now().
std::chrono::steady_clock::time_point VelmoraSyncTransport::monotonicNow() const {
    return deps_.clock != nullptr ? deps_.clock->monotonicNow() : std::chrono::steady_clock::now();
}

bool VelmoraSyncTransport::isAllowedStorageURL(const std::string& url) const {
    const auto origin = httpsOrigin(url);
    // The host and port must match an entry exactly, so a subdomain of an allowed host is refused.
    // URLs that can't be parsed or are not https have no origin and are refused too.
    return origin && std::find(allowedStorageOrigins_.begin(), allowedStorageOrigins_.end(), *origin) !=
                         allowedStorageOrigins_.end();
}

std::string VelmoraSyncTransport::requestURL(const std::string& path,
                                             const std::vector<std::pair<std::string, std::string>>& query) const {
    std::string base = deps_.baseURL;
    while (!base.empty() && base.back() == '/') base.pop_back();
    // Joins with a single slash: a base ending in "/api//" and the path "items" give "/api/items".
    // The path itself must come without a leading slash, as none is removed from it.
    std::string url = base + "/" + path;
    if (query.empty()) return url;
    auto parts = UrlComponents::parse(url);
    if (!parts) return url;
    std::vector<UrlComponents::QueryItem> items;
    items.reserve(query.size());
    for (const auto& [name, value] : query) items.push_back({name, value});
    // Fields go in as separate name and value pairs, leaving it to UrlComponents to put them into
    // the URL, not to string joining here.
    parts->setQueryItems(items);
    try {
        return parts->absoluteString();
    } catch (const std::invalid_argument&) {
        // Fields that do not make a URL again: the request goes without its query.
        return url;
    }
}

// Our egress keeps no cache at all, so a request never needs a cache policy: the listing's
// conditional request always reaches the service and its 304 comes back as it is.
Task<HTTPExchange> VelmoraSyncTransport::attempt(std::string path, std::string method, std::optional<std::string> body,
                                                 std::vector<long> expecting,
                                                 std::vector<std::pair<std::string, std::string>> query,
                                                 std::vector<HTTPHeaderField> headers, bool forceRefresh) {
    // Copying the provider into the coroutine frame keeps the callable alive while its task is
    // suspended. The same is done with execute_ below.
    const TokenProvider tokenProvider = deps_.tokenProvider;
    auto tokenCall = tokenProvider(forceRefresh);
    const std::string token = co_await std::move(tokenCall);

    HTTPRequest request;
    request.method = method;
    request.url = requestURL(path, query);
    request.timeout = resourceTimeout;
    request.idleTimeout = requestIdleTimeout;
    // Caps the reply size, since the body is held in memory as a whole.
    request.maxResponseBytes = maxReplyBytes;
    request.headers.push_back({"Authorization", "Bearer " + token});
    request.headers.push_back({"Accept", "application/json"});
    if (body) {
        request.body = std::move(*body);
        request.headers.push_back({"Content-Type", "application/json"});
    }
    for (auto& extra : headers) {
        // Extra headers replace the standard ones of the same name in any letter case, so "accept"
        // removes "Accept" and no header is sent twice. This holds for Authorization as well, and
        // of two extras with one name the later wins.
        const std::string name = accountLowercased(extra.name);
        std::erase_if(request.headers,
                      [&](const HTTPHeaderField& field) { return accountLowercased(field.name) == name; });
        request.headers.push_back(std::move(extra));
    }

    const ExecuteFunction execute = execute_;
    auto exchangeCall = execute(std::move(request));
    HTTPExchange exchange = co_await std::move(exchangeCall);
    try {
        // The caller's list decides what counts as success, so a listing that expects 304 gets
        // that exchange back like any other reply.
        validate(exchange.response, expecting, &exchange.body, now());
    } catch (const SyncTransportError&) {
        logger_.error("request failed: {} {} → HTTP {}",
                      {pub(method), pub(path), pub(static_cast<long>(exchange.response.statusCode))});
        // Rethrows the same error object, whose case attemptWithRefresh looks at to decide on a
        // repeat.
        throw;
    }
    co_return exchange;
}

Task<HTTPExchange> VelmoraSyncTransport::attemptWithRefresh(std::string path, std::string method,
                                                            std::optional<std::string> body,
                                                            std::vector<long> expecting,
                                                            std::vector<std::pair<std::string, std::string>> query,
                                                            std::vector<HTTPHeaderField> headers) {
    try {
        // Passes copies, because the arguments are needed again if the token is refused; the
        // second attempt can move them.
        auto first = attempt(path, method, body, expecting, query, headers, false);
        // The await has to happen inside the try block. Handing the task on unawaited would let
        // its error surface past the handler.
        co_return co_await std::move(first);
    } catch (const SyncTransportError& error) {
        // Only a refused login is repeated. Timeouts, server errors and rejections go straight to
        // the caller, and so does a second refusal.
        if (error.errorCase() != SyncTransportError::Case::authenticationFailed) throw;
    }
    // Only an authentication refusal gets here (a handler cannot await the repeat itself).
    logger_.notice("auth rejected on {} — forcing a token refresh and retrying once", {pub(path)});
    auto second =
        attempt(path, method, std::move(body), std::move(expecting), std::move(query), std::move(headers), true);
    co_return co_await std::move(second);
}

// For calls that need just the body: there are no query fields or extra headers, and the status is
// dropped once it has passed the check.
Task<Bytes> VelmoraSyncTransport::send(std::string path, std::string method, std::optional<std::string> body,
                                       std::vector<long> expecting) {
    auto call = attemptWithRefresh(std::move(path), std::move(method), std::move(body), std::move(expecting), {}, {});
    HTTPExchange exchange = co_await std::move(call);
    co_return std::move(exchange.body);
}

void VelmoraSyncTransport::validate(const HTTPResponse& response, std::initializer_list<long> expecting,
                                    const Bytes* body, Date now) {
    // The vector is built explicitly because handing the list on as it is would pick this same
    // overload and recurse without end.
    validate(response, std::vector<long>(expecting), body, now);
}

void VelmoraSyncTransport::validate(const HTTPResponse& response, const std::vector<long>& expecting, const Bytes* body,
                                    Date now) {
    const long status = response.statusCode;
    // Comes before the switch, so an expected status passes whatever its class. A success code
    // that is not listed is an error: 204 where just 200 is expected ends in the default case as
    // rejected.
    if (std::find(expecting.begin(), expecting.end(), status) != expecting.end()) return;
    switch (status) {
    case 401:
    case 403:
        // Both codes give the error that triggers a token refresh in attemptWithRefresh and a
        // fresh signature in uploadToStorage, so changing this case changes both repeats.
        throw SyncTransportError::authenticationFailed();
    case 408:
    case 429:
    case 500:
    case 502:
    case 503:
    case 504:
        // These are treated as passing troubles and carry the server's wait time, if it gave one;
        // the rejected cases carry none.
        throw SyncTransportError::unreachable("HTTP " + std::to_string(status), retryAfter(response, now));
    // A 413 has two meanings, told apart by the body: the account is out of space, or this one
    // request was too large.
    case 413:
        if (const auto limit = storageQuotaLimitBytes(body))
            throw SyncTransportError::accountStorageQuotaExceeded(*limit);
        throw SyncTransportError::rejected(413, serverMessage(body));
    case 426:
        // A plain 426 without the marker in its body stays an ordinary rejection, so a proxy's
        // answer doesn't read as a demand to update the client.
        if (isClientUpgradeRequired(body)) throw SyncTransportError::clientUpgradeRequired();
        throw SyncTransportError::rejected(426, serverMessage(body));
    default:
        throw SyncTransportError::rejected(static_cast<int>(status), serverMessage(body));
    }
}

std::optional<double> VelmoraSyncTransport::retryAfter(const HTTPResponse& response, Date now) {
    const auto header = response.header("Retry-After");
    if (!header) return std::nullopt;
    const std::string text = retryAfterTrimmed(*header);
    if (text.empty()) return std::nullopt;
    double seconds = 0;
    // The number form is tried first. A number too large for 64 bits is not a date either, so it
    // gives none instead of the longest wait.
    if (const auto number = decimalInteger(text)) {
        seconds = static_cast<double>(*number);
    } else if (const auto date = parseHTTPDate(text)) {
        seconds = date->timeIntervalSince(now);
    } else {
        return std::nullopt;
    }
    // "0", "-5" and a date already past all become 1 second, and "100000" becomes 86,400.
    return std::clamp(seconds, shortestRetryAfter, longestRetryAfter);
}

std::string VelmoraSyncTransport::serverMessage(const Bytes* body) {
    const auto object = replyObject(body);
    if (!object) return {};
    auto message = replyString(*object, "message");
    // "error" is read only if "message" is missing or not a string; an empty "message" still wins
    // and gives an empty result.
    if (!message) message = replyString(*object, "error");
    return message ? firstCharacters(*message, serverMessageLimit) : std::string();
}

// None means that this is not a quota refusal. Once the code matches there is always a limit,
// because a missing, zero, negative or non-numeric limitBytes falls through to the default.
std::optional<std::int64_t> VelmoraSyncTransport::storageQuotaLimitBytes(const Bytes* body) {
    const auto object = replyObject(body);
    if (!object || replyString(*object, "code") != "storage_quota_exceeded") return std::nullopt;
    const auto limit = object->find("limitBytes");
    if (limit != object->end() && limit->is_number()) {
        if (limit->is_number_unsigned()) {
            const auto value = limit->get<std::uint64_t>();
            if (value > 0) {
                // Values above the signed 64-bit maximum are cut to it, since a plain cast would
                // turn them negative.
                return static_cast<std::int64_t>(std::min<std::uint64_t>(
                    value, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
            }
        } else if (limit->is_number_integer()) {
            if (const auto value = limit->get<std::int64_t>(); value > 0) return value;
        } else {
            const double value = limit->get<double>();
            // The upper bound keeps the cast within 64 bits, where a larger value would be
            // undefined behaviour. 1500.7 becomes 1500, and 0.5 falls back to the default.
            if (value >= 1 && value < 9.2e18) return static_cast<std::int64_t>(value);
        }
    }
    return defaultStorageQuotaBytes;
}

bool VelmoraSyncTransport::isClientUpgradeRequired(const Bytes* body) {
    const auto object = replyObject(body);
    if (!object) return false;
    // The marker may stand under "error" or "code"; either is enough, and the comparison is exact.
    if (const auto error = replyString(*object, "error"); error == "client_upgrade_required") return true;
    return replyString(*object, "code") == "client_upgrade_required";
}

std::string VelmoraSyncTransport::plainDescription(const std::exception& error) {
    const auto* transportError = dynamic_cast<const SyncTransportError*>(&error);
    // Other exceptions have no case to print, so their own text is used.
    if (transportError == nullptr) return error.what();
    const SyncTransportError& e = *transportError;
    using Case = SyncTransportError::Case;
    // Without a default label, compilers can warn when a new case is added but not handled here.
    // The return after the switch covers a value outside the enum.
    switch (e.errorCase()) {
    case Case::untrustedServerCertificate:
        return "untrustedServerCertificate(fingerprintSHA256: " + plainQuoted(e.fingerprintSHA256()) +
               ", host: " + plainQuoted(e.host()) + ")";
    case Case::unreachable:
        // A 503 with a wait of 30 seconds prints as unreachable(detail: "HTTP 503", retryAfter:
        // Optional(30.0)); without a wait the last part is nil. Quoting turns line breaks in
        // server text into \n, so the description stays on one line.
        return "unreachable(detail: " + plainQuoted(e.detail()) + ", retryAfter: " +
               (e.retryAfter() ? "Optional(" + plainNumber(*e.retryAfter()) + ")" : std::string("nil")) + ")";
    case Case::rejected:
        return "rejected(statusCode: " + std::to_string(e.statusCode()) + ", detail: " + plainQuoted(e.detail()) + ")";
    case Case::malformedResponse:
        return "malformedResponse(detail: " + plainQuoted(e.detail()) + ")";
    case Case::corruptOrInvalidAsset:
        return "corruptOrInvalidAsset(detail: " + plainQuoted(e.detail()) + ")";
    case Case::itemsTooLarge:
        return "itemsTooLarge(count: " + std::to_string(e.count()) + ", limitBytes: " + std::to_string(e.limitBytes()) +
               ")";
    case Case::inboundApplySystemicFailure:
        return "inboundApplySystemicFailure(count: " + std::to_string(e.count()) + ")";
    case Case::accountStorageQuotaExceeded:
        return "accountStorageQuotaExceeded(limitBytes: " + std::to_string(e.limitBytes()) + ")";
    case Case::notConfigured:
        return "notConfigured";
    case Case::authenticationFailed:
        return "authenticationFailed";
    case Case::cancelled:
        return "cancelled";
    case Case::storageQuotaExceeded:
        return "storageQuotaExceeded";
    case Case::clientUpgradeRequired:
        return "clientUpgradeRequired";
    }
    return e.what();
}

} // namespace velmora
