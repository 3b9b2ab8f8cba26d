#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

namespace velmora {

// Feeds the fields of a record into one hash value, in the order they are
// combined. Sets and maps are fed in their sorted order, so values that are
// equal as sets hash alike; an optional feeds a present/absent marker first.
class RecordHasher {
public:
    template <typename T>
    RecordHasher& combine(const T& value) {
        mix(std::hash<T>{}(value));
        return *this;
    }
    RecordHasher& combine(std::string_view text) {
        mix(std::hash<std::string_view>{}(text));
        return *this;
    }
    RecordHasher& combine(Date date) {
        mix(std::hash<double>{}(date.timeIntervalSinceReferenceDate()));
        return *this;
    }
    RecordHasher& combine(const Bytes& bytes) {
        return combine(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    }
    template <typename T>
    RecordHasher& combine(const std::vector<T>& values) {
        mix(values.size());
        for (const auto& value : values) {
            combine(value);
        }
        return *this;
    }
    template <typename T>
    RecordHasher& combine(const std::optional<T>& value) {
        mix(value ? 1 : 0);
        if (value) {
            combine(*value);
        }
        return *this;
    }
    template <typename T>
    RecordHasher& combine(const std::set<T>& values) {
        mix(values.size());
        for (const auto& value : values) {
            combine(value);
        }
        return *this;
    }
    template <typename K, typename V>
    RecordHasher& combine(const std::map<K, V>& values) {
        mix(values.size());
        for (const auto& [key, value] : values) {
            combine(key);
            combine(value);
        }
        return *this;
    }

    std::size_t value() const { return state_; }

private:
    void mix(std::size_t part) { state_ ^= part + 0x9e3779b97f4a7c15ULL + (state_ << 6) + (state_ >> 2); }

    std::size_t state_ = 0;
};

} // namespace velmora
