/*
 * Keeps one certificate fingerprint per host in the user defaults, as a single dictionary. Each
 * call reads it afresh; trust() and revoke() then write it back whole, so they hold the exclusive
 * lock from read to write, while isTrusted() takes the shared one. Hosts and fingerprints are
 * lower-cased when stored and when looked up, so letter case doesn't affect a match.
 */
#include "app/sync/webdav/WebDAVTrustStore.hpp"

#include "platform/foundation/UserDefaults.hpp"

#include <map>
#include <optional>

namespace velmora {

namespace {

std::string trustStoreLowercased(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

// The pins, or nothing when the stored value is not a dictionary of texts.
std::optional<std::map<std::string, std::string>> trustStorePins(const UserDefaults& defaults) {
    const auto stored = defaults.dictionaryForKey(WebDAVTrustStore::defaultsKey);
    if (!stored) return std::nullopt;
    std::map<std::string, std::string> pins;
    for (const auto& [host, value] : *stored) {
        const auto* text = value.getIf<std::string>();
        // One value that isn't text voids the whole set, so isTrusted() then answers no for every
        // host.
        if (text == nullptr) return std::nullopt;
        pins.emplace(host, *text);
    }
    return pins;
}

void trustStoreWrite(UserDefaults& defaults, const std::map<std::string, std::string>& pins) {
    DefaultsValue::Dictionary dictionary;
    for (const auto& [host, fingerprint] : pins) dictionary.emplace(host, DefaultsValue(fingerprint));
    defaults.set(WebDAVTrustStore::defaultsKey, DefaultsValue(std::move(dictionary)));
}

} // namespace

WebDAVTrustStore::WebDAVTrustStore(UserDefaults& defaults) : defaults_(defaults) {}

bool WebDAVTrustStore::isTrusted(const std::string& host, const std::string& fingerprint) const {
    SharedMutexReadLock reader(queue_);
    const auto pins = trustStorePins(defaults_);
    if (!pins) return false;
    const auto entry = pins->find(trustStoreLowercased(host));
    if (entry == pins->end()) return false;
    return entry->second == trustStoreLowercased(fingerprint);
}

void WebDAVTrustStore::trust(const std::string& host, const std::string& fingerprint) {
    SharedMutexLock writer(queue_);
    auto pins = trustStorePins(defaults_).value_or(std::map<std::string, std::string>{});
    // Assignment replaces an earlier pin, so a host's previous certificate stops being accepted.
    pins[trustStoreLowercased(host)] = trustStoreLowercased(fingerprint);
    trustStoreWrite(defaults_, pins);
}

void WebDAVTrustStore::revoke(const std::string& host) {
    SharedMutexLock writer(queue_);
    auto pins = trustStorePins(defaults_).value_or(std::map<std::string, std::string>{});
    // Erasing a host without a pin changes nothing, though the dictionary is still written.
    pins.erase(trustStoreLowercased(host));
    trustStoreWrite(defaults_, pins);
}

} // namespace velmora
