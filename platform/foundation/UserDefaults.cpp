/*
 * Keeps typed settings in memory, in front of a store that is read once and handed the full map on
 * every change. Typed reads take a copy of the value through objectForKey() and convert it after
 * the lock is gone; a missing key or a kind without a conversion gives the reader's default. Both
 * set() and removeObject() end in change(), which updates the map, saves it and then tells the
 * observers. mutex_ guards the store, the values and the forced keys, and is released before the
 * observers run.
 */
#include "platform/foundation/UserDefaults.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>

#include "platform/foundation/FoundationJSONWriter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MemoryDefaultsStore.hpp"

namespace velmora {

namespace {

const Logger defaultsLog("UserDefaults");

// Joins several lambdas into one overload set for std::visit. A lambda taking exactly the stored
// type wins over the const auto& one, which therefore catches the kinds that have no conversion. A
// kind added to the variant later lands there too, without a compile error.
template <typename... Ts>
struct Overloaded : Ts... {
    using Ts::operator()...;
};
// Spelled out for clang, which checks the lock annotations and does not deduce an aggregate's arguments.
template <typename... Ts>
Overloaded(Ts...) -> Overloaded<Ts...>;

std::string_view trimLeadingSpace(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    return text;
}

// The integer at the start of a text, as the platform's intValue reads it:
// leading white space, an optional sign, then digits; 0 when there are none,
// clamped to the integer range.
std::int64_t leadingInteger(std::string_view text) {
    text = trimLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    std::int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') break;
        int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined. With value at
        // 922337203685477580 a digit 7 still fits and gives exactly the maximum; a digit 8 lowers
        // the limit to 922337203685477579, so the result is clamped. For a negative text the clamp
        // is the minimum, which is also the exact answer for -9223372036854775808.
        if (value > (std::numeric_limits<std::int64_t>::max() - digit) / 10) {
            return negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
        value = value * 10 + digit;
    }
    return negative ? -value : value;
}

// The number at the start of a text; 0 when there is none.
double leadingDouble(std::string_view text) {
    text = trimLeadingSpace(text);
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // std::from_chars would also take "inf", "nan" and a minus sign of its own; requiring a digit
    // or a point here makes "inf" and "+-5" read as 0.
    if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text.front())) || text.front() == '.')) return 0.0;
    double value = 0.0;
    // Parsing stops at the first character that does not fit, so "12.5px" gives 12.5; a lone "."
    // is an error and gives 0.
    auto result = std::from_chars(text.data(), text.data() + text.size(), value);
    if (result.ec != std::errc()) return 0.0;
    return negative ? -value : value;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

// Casting NaN or a double outside the integer range is undefined, so those are answered first. The
// upper test is >= 2^63 because the integer maximum has no exact double; -2^63 is exact and goes
// through the cast.
std::int64_t truncateToInteger(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
    if (value < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(value);
}

} // namespace

// store_ is declared before values_, so it is already set when load() is called here; swapping the
// two members would break this.
UserDefaults::UserDefaults(std::unique_ptr<DefaultsStore> store) : store_(std::move(store)), values_(store_->load()) {}

std::unique_ptr<UserDefaults> UserDefaults::makeInMemory(DefaultsValue::Dictionary initialValues) {
    return std::make_unique<UserDefaults>(std::make_unique<MemoryDefaultsStore>(std::move(initialValues)));
}

// Returns a copy made under the lock, so the typed readers can convert it while other threads
// write.
std::optional<DefaultsValue> UserDefaults::objectForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    auto found = values_.find(key);
    if (found == values_.end()) return std::nullopt;
    return found->second;
}

bool UserDefaults::boolForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return false;
    return std::visit(Overloaded{
                          [](bool v) { return v; },
                          [](std::int64_t v) { return v != 0; },
                          [](double v) { return v != 0.0; },
                          [](const std::string& v) {
                              // The whole text must match a word, with no trimming, so " yes"
                              // falls to the integer test and is false, while "12abc" is true.
                              return equalsIgnoringCase(v, "yes") || equalsIgnoringCase(v, "true") ||
                                     leadingInteger(v) != 0;
                          },
                          [](const auto&) { return false; },
                      },
                      value->storage());
}

std::int64_t UserDefaults::integerForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return 0;
    return std::visit(Overloaded{
                          [](bool v) -> std::int64_t { return v ? 1 : 0; },
                          [](std::int64_t v) { return v; },
                          [](double v) { return truncateToInteger(v); },
                          [](const std::string& v) { return leadingInteger(v); },
                          [](const auto&) -> std::int64_t { return 0; },
                      },
                      value->storage());
}

double UserDefaults::doubleForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return 0.0;
    return std::visit(Overloaded{
                          [](bool v) { return v ? 1.0 : 0.0; },
                          [](std::int64_t v) { return static_cast<double>(v); },
                          [](double v) { return v; },
                          [](const std::string& v) { return leadingDouble(v); },
                          [](const auto&) { return 0.0; },
                      },
                      value->storage());
}

std::optional<std::string> UserDefaults::stringForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value) return std::nullopt;
    return std::visit(Overloaded{
                          [](bool v) -> std::optional<std::string> { return v ? "1" : "0"; },
                          [](std::int64_t v) -> std::optional<std::string> { return std::to_string(v); },
                          [](double v) -> std::optional<std::string> {
                              // JSON has no number for NaN or the infinities, so they get their
                              // texts here and just finite values reach the JSON formatter.
                              if (std::isnan(v)) return "nan";
                              if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
                              return FoundationJSONWriter::formatDouble(v);
                          },
                          [](const std::string& v) -> std::optional<std::string> { return v; },
                          [](const auto&) -> std::optional<std::string> { return std::nullopt; },
                      },
                      value->storage());
}

std::optional<Bytes> UserDefaults::dataForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !value->is<Bytes>()) return std::nullopt;
    return *value->getIf<Bytes>();
}

std::optional<Date> UserDefaults::dateForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !value->is<Date>()) return std::nullopt;
    return *value->getIf<Date>();
}

std::optional<DefaultsValue::Array> UserDefaults::arrayForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !value->is<DefaultsValue::Array>()) return std::nullopt;
    return *value->getIf<DefaultsValue::Array>();
}

std::optional<DefaultsValue::Dictionary> UserDefaults::dictionaryForKey(const std::string& key) const {
    auto value = objectForKey(key);
    if (!value || !value->is<DefaultsValue::Dictionary>()) return std::nullopt;
    return *value->getIf<DefaultsValue::Dictionary>();
}

std::optional<std::vector<std::string>> UserDefaults::stringArrayForKey(const std::string& key) const {
    auto array = arrayForKey(key);
    if (!array) return std::nullopt;
    std::vector<std::string> strings;
    strings.reserve(array->size());
    for (const auto& element : *array) {
        const auto* text = element.getIf<std::string>();
        // One element of another kind refuses the whole array rather than being dropped; an empty
        // array gives an empty list.
        if (text == nullptr) return std::nullopt;
        strings.push_back(*text);
    }
    return strings;
}

void UserDefaults::set(const std::string& key, DefaultsValue value) { change(key, std::move(value)); }

void UserDefaults::removeObject(const std::string& key) { change(key, std::nullopt); }

DefaultsValue::Dictionary UserDefaults::dictionaryRepresentation() const {
    MutexLock lock(mutex_);
    return values_;
}

bool UserDefaults::objectIsForcedForKey(const std::string& key) const {
    MutexLock lock(mutex_);
    return forcedKeys_.contains(key);
}

void UserDefaults::setForcedKeys(std::set<std::string> keys) {
    MutexLock lock(mutex_);
    forcedKeys_ = std::move(keys);
}

ObservationToken UserDefaults::observe(std::string key, Observer observer) {
    return observers_.add(std::move(key), std::move(observer));
}

// The single path for writes: a value sets the key, nullopt removes it. Setting an equal value or
// removing a missing key returns early, with neither a save nor a notification.
void UserDefaults::change(const std::string& key, std::optional<DefaultsValue> value) {
    {
        MutexLock lock(mutex_);
        auto found = values_.find(key);
        if (value) {
            if (found != values_.end() && found->second == *value) return;
            values_.insert_or_assign(key, *value);
        } else {
            if (found == values_.end()) return;
            values_.erase(found);
        }
        // Saving while the lock is held keeps the saves in the order of the changes; otherwise a
        // slower thread could write an older map over a newer one. The price is that readers wait
        // for the store.
        try {
            store_->save(values_);
        } catch (const std::exception& error) {
            defaultsLog.error("Could not save the settings: {}", {pub(error.what())});
        }
    }
    // Outside the block, so mutex_ is free and an observer may call back in; value is still intact
    // because the map was given a copy.
    observers_.notify(key, value);
}

} // namespace velmora
