#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace velmora {

// One value of the crash reporter's free-form maps (extra data, contexts, span and
// mechanism data, frame variables): null, a truth value, an integer, a number, a text,
// or an array or map of such values. A field of the wrong kind reads as absent to the
// scrubbers, so every accessor answers null rather than converting.
class CrashReporterValue {
public:
    using Array = std::vector<CrashReporterValue>;
    using Object = std::map<std::string, CrashReporterValue, std::less<>>;
    using Storage = std::variant<std::nullptr_t, bool, std::int64_t, double, std::string, Array, Object>;

    CrashReporterValue() : storage_(nullptr) {}
    CrashReporterValue(std::nullptr_t) : storage_(nullptr) {}
    CrashReporterValue(bool value) : storage_(value) {}
    template <std::integral T>
        requires(!std::same_as<T, bool>)
    CrashReporterValue(T value) : storage_(static_cast<std::int64_t>(value)) {}
    CrashReporterValue(double value) : storage_(value) {}
    CrashReporterValue(std::string value) : storage_(std::move(value)) {}
    CrashReporterValue(const char* value) : storage_(std::string(value)) {}
    CrashReporterValue(Array value) : storage_(std::move(value)) {}
    CrashReporterValue(Object value) : storage_(std::move(value)) {}

    const Storage& storage() const { return storage_; }

    template <typename T>
    bool is() const { return std::holds_alternative<T>(storage_); }
    template <typename T>
    const T* getIf() const { return std::get_if<T>(&storage_); }
    template <typename T>
    T* getIf() { return std::get_if<T>(&storage_); }

    bool operator==(const CrashReporterValue& other) const { return storage_ == other.storage_; }

private:
    Storage storage_;
};

using CrashReporterObject = CrashReporterValue::Object;

} // namespace velmora
