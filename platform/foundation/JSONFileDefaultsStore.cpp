/*
 * Turns settings values into a JSON document and back through mirrored functions that recurse into
 * nested arrays and dictionaries. Decoding is all or nothing: one member of unknown form empties
 * the whole result, and load then passes the file to setAside. keepsUnreadFile_ is set when the
 * file cannot be examined or opened, or when setAside cannot rename it. Nothing here clears the
 * flag, so each later save on that object throws. Only load sets it, so load has to run before the
 * first save for an unreadable file to be protected.
 */
#include "platform/foundation/JSONFileDefaultsStore.hpp"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "platform/foundation/Base64.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/JSONReading.hpp"
#include "platform/foundation/Logger.hpp"

namespace velmora {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

const Logger log("JSONFileDefaultsStore");

// 64 MiB, or 67,108,864 bytes. A file of exactly that size is still read, because load compares
// with a strict greater-than.
constexpr std::uintmax_t maximumFileSize = 64ull << 20;
constexpr const char* dataTag = "$data";
constexpr const char* dateTag = "$date";
constexpr const char* dictTag = "$dict";
constexpr const char* doubleTag = "$double";

// Saving and loading both ask here. A tag known to decodeTagged but absent from this list would be
// read back as an ordinary dictionary key.
bool isTag(const std::string& key) {
    return key == dataTag || key == dateTag || key == dictTag || key == doubleTag;
}

json encodeValue(const DefaultsValue& value);

json encodeDictionary(const DefaultsValue::Dictionary& dictionary) {
    json object = json::object();
    for (const auto& [key, member] : dictionary) object[key] = encodeValue(member);
    // A dictionary {"$date": 5} would read back as a date, so it is written as {"$dict": {"$date":
    // 5}}. With two or more members no wrapping is needed, as decodeValue looks for a tag only in
    // objects of size one.
    if (dictionary.size() == 1 && isTag(dictionary.begin()->first)) return json{{dictTag, std::move(object)}};
    return object;
}

json encodeValue(const DefaultsValue& value) {
    return std::visit(
        [](const auto& v) -> json {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, double>) {
                // JSON has no notation for infinities or NaN. nlohmann would write them as null,
                // which decodeValue rejects, so they are stored as texts under a tag.
                if (std::isfinite(v)) return v;
                return json{{doubleTag, std::isnan(v) ? "nan" : (v > 0 ? "inf" : "-inf")}};
            } else if constexpr (std::is_same_v<T, Bytes>) {
                return json{{dataTag, Base64::encode(v)}};
            } else if constexpr (std::is_same_v<T, Date>) {
                return json{{dateTag, v.timeIntervalSinceReferenceDate()}};
            } else if constexpr (std::is_same_v<T, DefaultsValue::Array>) {
                json array = json::array();
                for (const auto& element : v) array.push_back(encodeValue(element));
                return array;
            } else if constexpr (std::is_same_v<T, DefaultsValue::Dictionary>) {
                return encodeDictionary(v);
            } else {
                return v;
            }
        },
        value.storage());
}

std::optional<DefaultsValue> decodeValue(const json& j);

// Reads the object as a plain dictionary without asking whether it is itself a tag. Load needs
// this for the top level, which save never wraps, and decodeTagged needs it for the content of
// "$dict". The members go through decodeValue, where tags count again.
std::optional<DefaultsValue::Dictionary> decodeDictionary(const json& object) {
    DefaultsValue::Dictionary dictionary;
    for (const auto& [key, member] : object.items()) {
        auto value = decodeValue(member);
        if (!value) return std::nullopt;
        dictionary.emplace(key, std::move(*value));
    }
    return dictionary;
}

// A tag whose content has the wrong kind, such as {"$date": "x"}, falls through to the end and
// yields nothing. It is not taken for a dictionary, because encodeDictionary would have wrapped
// one.
std::optional<DefaultsValue> decodeTagged(const std::string& tag, const json& content) {
    if (tag == dataTag && content.is_string()) {
        auto bytes = Base64::decode(content.get_ref<const std::string&>());
        if (!bytes) return std::nullopt;
        return DefaultsValue(std::move(*bytes));
    }
    if (tag == dateTag && content.is_number()) return DefaultsValue(Date(content.get<double>()));
    if (tag == dictTag && content.is_object()) {
        auto dictionary = decodeDictionary(content);
        if (!dictionary) return std::nullopt;
        return DefaultsValue(std::move(*dictionary));
    }
    if (tag == doubleTag && content.is_string()) {
        const auto& text = content.get_ref<const std::string&>();
        if (text == "nan") return DefaultsValue(std::nan(""));
        if (text == "inf") return DefaultsValue(HUGE_VAL);
        if (text == "-inf") return DefaultsValue(-HUGE_VAL);
    }
    return std::nullopt;
}

std::optional<DefaultsValue> decodeValue(const json& j) {
    switch (j.type()) {
    case json::value_t::boolean: return DefaultsValue(j.get<bool>());
    case json::value_t::number_integer: return DefaultsValue(j.get<std::int64_t>());
    // nlohmann gives this type to integers without a minus sign, so 5 arrives here and becomes a
    // signed 5. Above INT64_MAX, as with 9223372036854775808, the value becomes a double and may
    // lose its low digits.
    case json::value_t::number_unsigned: {
        auto value = j.get<std::uint64_t>();
        if (value <= static_cast<std::uint64_t>(INT64_MAX)) return DefaultsValue(static_cast<std::int64_t>(value));
        return DefaultsValue(static_cast<double>(value));
    }
    case json::value_t::number_float: return DefaultsValue(j.get<double>());
    case json::value_t::string: return DefaultsValue(j.get<std::string>());
    case json::value_t::array: {
        DefaultsValue::Array array;
        for (const auto& element : j) {
            auto value = decodeValue(element);
            if (!value) return std::nullopt;
            array.push_back(std::move(*value));
        }
        return DefaultsValue(std::move(array));
    }
    case json::value_t::object: {
        if (j.size() == 1 && isTag(j.begin().key())) return decodeTagged(j.begin().key(), j.begin().value());
        auto dictionary = decodeDictionary(j);
        if (!dictionary) return std::nullopt;
        return DefaultsValue(std::move(*dictionary));
    }
    // JSON null ends here, so a null stored as any value makes load set the whole file aside.
    default: return std::nullopt;
    }
}

std::string errnoText(int error) { return std::strerror(error); }

} // namespace

JSONFileDefaultsStore::JSONFileDefaultsStore(fs::path path) : path_(std::move(path)) {}

fs::path JSONFileDefaultsStore::defaultPath() {
    fs::path base;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (xdg != nullptr && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = std::getenv("HOME");
        // Without an absolute HOME the user's entry in the password database decides, and the root
        // folder stands in when there is no entry.
        if (home == nullptr || home[0] != '/') {
            const passwd* entry = ::getpwuid(::getuid());
            home = entry != nullptr ? entry->pw_dir : "/";
        }
        base = fs::path(home) / ".config";
    }
    return base / "Velmora" / "defaults.json";
}

DefaultsValue::Dictionary JSONFileDefaultsStore::load() {
    struct stat info {};
    if (::stat(path_.c_str(), &info) != 0) {
        // A missing file is the ordinary first start: nothing is logged, and save may create it.
        // After any other error settings may well exist, so saving is blocked.
        if (errno != ENOENT) {
            log.error("Could not read the settings file: {}", {pub(errnoText(errno))});
            keepsUnreadFile_ = true;
        }
        return {};
    }
    // Tested before opening, since opening a named pipe for reading can wait until something
    // writes to it.
    if (!S_ISREG(info.st_mode)) {
        setAside("not a regular file");
        return {};
    }
    if (static_cast<std::uintmax_t>(info.st_size) > maximumFileSize) {
        setAside("too large");
        return {};
    }

    std::ifstream stream(path_, std::ios::binary);
    if (!stream) {
        log.error("Could not open the settings file: {}", {pub(errnoText(errno))});
        keepsUnreadFile_ = true;
        return {};
    }
    std::string text((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    json document;
    try {
        // An empty file is no JSON document either, so it takes the same way out as a damaged one.
        document = JSONReading::parse(text);
    } catch (const JSONReading::Error& error) {
        setAside(error.reason() == JSONReading::Error::Reason::nestedTooDeeply ? "nested too deeply" : "not a JSON object");
        return {};
    }
    if (!document.is_object()) {
        setAside("not a JSON object");
        return {};
    }
    auto values = decodeDictionary(document);
    if (!values) {
        setAside("holds a value of unknown form");
        return {};
    }
    return std::move(*values);
}

void JSONFileDefaultsStore::save(const DefaultsValue::Dictionary& values) {
    if (keepsUnreadFile_) throw WriteError("the settings file could not be read and is not replaced");
    json document = json::object();
    for (const auto& [key, value] : values) document[key] = encodeValue(value);
    std::string text;
    try {
        // dump throws when a text is not valid UTF-8. The whole document is built in memory before
        // the disk is touched, so such a failure leaves the stored file as it was.
        text = document.dump(2) + "\n";
    } catch (const json::exception&) {
        throw WriteError("a text value is not valid UTF-8");
    }
    Files::ensurePrivateDirectory(path_.parent_path());
    Files::atomicWrite(path_, text, 0600);
}

// Renames the file instead of deleting it, so its content survives while path_ becomes free for
// the next save.
void JSONFileDefaultsStore::setAside(const char* reason) {
    auto stamp = static_cast<long long>(std::floor(Date::now().timeIntervalSince1970()));
    fs::path target = path_;
    target += ".corrupt-" + std::to_string(stamp);
    // rename silently replaces an existing file, so a free name is sought first. With stamp
    // 1700000000 the names tried end in ".corrupt-1700000000", then "-1" and "-2" after that. The
    // name is rebuilt from path_ each time because += would otherwise pile up the suffixes.
    for (int attempt = 1; fs::exists(target); ++attempt) {
        target = path_;
        target += ".corrupt-" + std::to_string(stamp) + "-" + std::to_string(attempt);
    }
    if (::rename(path_.c_str(), target.c_str()) != 0) {
        log.fault("The settings file is unusable ({}) and could not be set aside: {}",
                  {pub(reason), pub(errnoText(errno))});
        // The unusable file still stands at path_, where a save would replace it.
        keepsUnreadFile_ = true;
        return;
    }
    log.error("The settings file is unusable ({}); it was kept as {} and settings start empty",
              {pub(reason), pub(target.filename().string())});
}

} // namespace velmora
