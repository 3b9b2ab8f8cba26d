/*
 * Converts the kinds to their stored names and back, and keeps a single notice under one settings
 * key. `load` checks the stored dictionary part by part and gives nothing at the first mismatch,
 * so a damaged entry looks the same as none.
 */
#include "core/account/identity/SessionEndedNotice.hpp"

#include "platform/foundation/UserDefaults.hpp"

namespace velmora {

std::string_view SessionEndedNotice::rawValue(Kind kind) {
    switch (kind) {
    case Kind::accountAPI:
        return "account-api";
    case Kind::refreshRefused:
        return "refresh-refused";
    }
    return "account-api";
}

std::optional<SessionEndedNotice::Kind> SessionEndedNotice::kindOf(std::string_view rawValue) {
    // Searching through `rawValue` keeps both directions in step, but a new kind must join this
    // list or its saved notices will not load.
    for (Kind kind : {Kind::accountAPI, Kind::refreshRefused}) {
        if (SessionEndedNotice::rawValue(kind) == rawValue) return kind;
    }
    return std::nullopt;
}

std::optional<SessionEndedNotice> UserDefaultsSessionEndedNoticeStore::load() {
    const auto dictionary = defaults_.dictionaryForKey(defaultsKey);
    if (!dictionary) return std::nullopt;
    const auto kindEntry = dictionary->find("kind");
    const auto atEntry = dictionary->find("at");
    if (kindEntry == dictionary->end() || atEntry == dictionary->end()) return std::nullopt;
    const auto* kindText = std::get_if<std::string>(&kindEntry->second.storage());
    if (kindText == nullptr) return std::nullopt;
    const auto kind = SessionEndedNotice::kindOf(*kindText);
    if (!kind) return std::nullopt;
    double unixSeconds = 0;
    if (const auto* real = std::get_if<double>(&atEntry->second.storage())) {
        unixSeconds = *real;
    } else if (const auto* whole = std::get_if<std::int64_t>(&atEntry->second.storage())) {
        unixSeconds = static_cast<double>(*whole);
    } else {
        return std::nullopt;
    }
    return SessionEndedNotice{*kind, Date::fromTimeIntervalSince1970(unixSeconds)};
}

void UserDefaultsSessionEndedNoticeStore::save(const SessionEndedNotice& notice) {
    DefaultsValue::Dictionary dictionary;
    dictionary.emplace("kind", DefaultsValue(std::string(SessionEndedNotice::rawValue(notice.kind))));
    dictionary.emplace("at", DefaultsValue(notice.at.timeIntervalSince1970()));
    defaults_.set(defaultsKey, DefaultsValue(std::move(dictionary)));
}

void UserDefaultsSessionEndedNoticeStore::clear() {
    // Looks for any object under the key, not a valid notice, so an entry that `load` rejects is
    // removed too.
    if (defaults_.objectForKey(defaultsKey)) defaults_.removeObject(defaultsKey);
}

} // namespace velmora
