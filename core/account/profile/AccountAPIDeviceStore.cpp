/*
 * Turns registering, listing and revoking devices into HTTP requests, runs each through the
 * injected executor and judges the reply. Each call builds its request, awaits one exchange and
 * then hands the status to the profile store's validate, so a refused device call raises the same
 * server error as a refused profile call. Listing then decodes strictly: one misshapen row fails
 * the whole list. Revoking first looks for a demand to sign in again, because validate would
 * report that 403 as an ordinary server error.
 */
#include "core/account/profile/AccountAPIDeviceStore.hpp"

#include "core/account/AccountAuthError.hpp"
#include "core/account/profile/AccountAPIProfileStore.hpp"
#include "core/account/profile/AccountProfileError.hpp"
#include "core/account/profile/AccountRowRequest.hpp"
#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <span>
#include <stdexcept>

namespace velmora {

namespace {

// A device row the list reply does not hold in the expected shape; the text
// follows "devices decode: " in the error's detail.
class DeviceRowDecodingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Null counts as missing, while an empty string passes. Rows are counted from zero, so a second
// row without a name is reported as: row 1: "name" is missing.
std::string deviceRowText(const nlohmann::json& row, std::size_t index, const char* key) {
    const auto found = row.find(key);
    if (found == row.end() || found->is_null()) {
        throw DeviceRowDecodingError("row " + std::to_string(index) + ": \"" + key + "\" is missing");
    }
    if (!found->is_string()) {
        throw DeviceRowDecodingError("row " + std::to_string(index) + ": \"" + key + "\" is not a string");
    }
    return found->get<std::string>();
}

// "last_seen": an internet date-time with or without fractional seconds; a
// text that is neither reads as no date, only a value that is not text fails.
std::optional<Date> deviceRowLastSeen(const nlohmann::json& row, std::size_t index) {
    const auto found = row.find("last_seen");
    if (found == row.end() || found->is_null()) return std::nullopt;
    if (!found->is_string()) {
        throw DeviceRowDecodingError("row " + std::to_string(index) + ": \"last_seen\" is not a string");
    }
    return Date::parseISO8601(found->get_ref<const std::string&>());
}

std::vector<AccountDevice> decodeDeviceRows(const Bytes& body) {
    try {
        nlohmann::json parsed;
        try {
            parsed = JSONReading::parse(std::span<const std::uint8_t>(body));
        } catch (const JSONReading::Error& error) {
            // Rethrown as the row error so that the outer catch gives unparsable JSON the same
            // "devices decode: " prefix as a bad row.
            throw DeviceRowDecodingError(error.what());
        }
        if (!parsed.is_array()) throw DeviceRowDecodingError("the reply is not an array");
        std::vector<AccountDevice> devices;
        devices.reserve(parsed.size());
        // Rows keep the order of the reply, which the list request asks to be sorted by last_seen,
        // latest first. An empty array gives an empty list, not an error.
        for (std::size_t index = 0; index < parsed.size(); ++index) {
            const nlohmann::json& row = parsed[index];
            if (!row.is_object()) throw DeviceRowDecodingError("row " + std::to_string(index) + " is not an object");
            AccountDevice device;
            device.id = deviceRowText(row, index, "id");
            device.name = deviceRowText(row, index, "name");
            device.platform = deviceRowText(row, index, "platform");
            device.lastSeen = deviceRowLastSeen(row, index);
            devices.push_back(std::move(device));
        }
        return devices;
    } catch (const DeviceRowDecodingError& error) {
        throw AccountProfileError::malformed(std::string("devices decode: ") + error.what());
    }
}

} // namespace

AccountAPIDeviceStore::AccountAPIDeviceStore(std::string baseURL, ExecuteFunction execute, std::function<Date()> now,
                                             SessionEndGuarding sessionEndGuarding)
    : baseURL_(std::move(baseURL)), execute_(std::move(execute)), now_(std::move(now)) {
    // Checked before wrapping so that the guard is not handed an empty executor. The guard's own
    // result is checked as well; otherwise a missing executor would only show at the first
    // request.
    if (!execute_) throw std::invalid_argument("AccountAPIDeviceStore needs an executor");
    if (sessionEndGuarding) {
        execute_ = sessionEndGuarding(std::move(execute_));
        if (!execute_) throw std::invalid_argument("AccountAPIDeviceStore: the session end guard gave no executor");
    }
    if (!now_) now_ = [] { return Date::now(); };
}

Task<void> AccountAPIDeviceStore::registerDevice(std::string id, std::string name, std::string platform,
                                                 std::string accessToken) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    // Revoking normalises the id in the same way, so both calls name a device by the same text.
    body["id"] = AccountDevice::normalizedID(id);
    body["name"] = std::move(name);
    body["platform"] = std::move(platform);
    body["last_seen"] = now_().iso8601String();
    const std::string url = AccountRowRequest::url(baseURL_, devicesPath);
    // The merge-duplicates preference asks the service to update a row whose key already exists,
    // so registering a known device again refreshes its name, platform and last_seen instead of
    // failing as a duplicate. With return=minimal no row comes back, so the status alone tells
    // success.
    HTTPRequest request = AccountRowRequest::make("POST", url, accessToken, "resolution=merge-duplicates,return=minimal",
                                                  FoundationJSONWriter().write(body));
    auto pending = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(pending);
    AccountAPIProfileStore::validate(exchange.response, exchange.body, {200, 201, 204});
}

Task<std::vector<AccountDevice>> AccountAPIDeviceStore::list(std::string accessToken) {
    // Unlike the profile's fetch, the list may come from a cache; the egress
    // keeps none, so every list is read afresh.
    const std::string url =
        AccountRowRequest::url(baseURL_, devicesPath, {{"select", "*"}, {"order", "last_seen.desc"}});
    HTTPRequest request = AccountRowRequest::make("GET", url, accessToken);
    auto pending = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(pending);
    AccountAPIProfileStore::validate(exchange.response, exchange.body, {200});
    co_return decodeDeviceRows(exchange.body);
}

Task<DeviceRevokeOutcome> AccountAPIDeviceStore::revoke(std::string id, std::string accessToken) {
    nlohmann::ordered_json body = nlohmann::ordered_json::object();
    body["p_device_id"] = AccountDevice::normalizedID(id);
    const std::string url = AccountRowRequest::url(baseURL_, revokePath);
    HTTPRequest request =
        AccountRowRequest::make("POST", url, accessToken, std::nullopt, FoundationJSONWriter().write(body));
    auto pending = execute_(std::move(request));
    const HTTPExchange exchange = co_await std::move(pending);
    if (AccountAPIProfileStore::isReauthRequired(exchange.response, exchange.body)) {
        throw AccountAuthError::make(AccountAuthError::Code::reauthRequired);
    }
    AccountAPIProfileStore::validate(exchange.response, exchange.body, {200});
    // The procedure answers a bare JSON string.
    const std::optional<nlohmann::json> reply = JSONReading::parseIfValid(std::span<const std::uint8_t>(exchange.body));
    // A body that is not valid JSON, not a string, or a string that matches no outcome falls
    // through to the throw, so an unfamiliar answer under status 200 is not taken for a finished
    // revocation.
    if (reply && reply->is_string()) {
        if (const auto outcome = deviceRevokeOutcomeFromRawValue(reply->get_ref<const std::string&>())) co_return *outcome;
    }
    throw AccountProfileError::malformed("revoke_device returned no known outcome");
}

} // namespace velmora
