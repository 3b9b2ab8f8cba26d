/*
 * Turns the observable filter fields into two forms: a value copy for applying the filters, and a
 * text key that identifies the combination. Whether a filter is active is read off that key, so a
 * field left out of it would also not count as active.
 */
#include "app/search/SearchFilters.hpp"

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// Drops the fraction, so dates within one second share a key: 1704067200.9 gives "1704067200".
std::string wholeSecondsSince1970(Date date) {
    const double seconds = std::trunc(date.timeIntervalSince1970());
    return std::to_string(static_cast<long long>(seconds));
}

template <typename Values>
std::string joined(const Values& values) {
    std::string out;
    for (const auto& value : values) {
        if (!out.empty()) out += ',';
        out += value;
    }
    return out;
}

} // namespace

SearchFilters::Snapshot SearchFilters::snapshot() const {
    return {categories.get(), contentTypes.get(), startDate.get(), endDate.get(), pinnedOnly.get()};
}

std::string SearchFilters::cacheKey() const {
    std::vector<std::string> parts;
    if (const auto set = categories.get(); !set.empty()) {
        std::vector<std::string> names;
        for (ContentCategory category : set) names.emplace_back(rawValue(category));
        std::stable_sort(names.begin(), names.end());
        parts.push_back("cat:" + joined(names));
    }
    if (const auto types = contentTypes.get(); !types.empty()) {
        std::vector<std::string> names;
        for (ClipboardContentType type : types) names.emplace_back(rawValue(type));
        // The types are a list in the caller's order; sorting gives {text, html} and {html, text}
        // the same key. Duplicates stay and make a different key.
        std::stable_sort(names.begin(), names.end());
        parts.push_back("type:" + joined(names));
    }
    if (const auto start = startDate.get()) parts.push_back("start:" + wholeSecondsSince1970(*start));
    if (const auto end = endDate.get()) parts.push_back("end:" + wholeSecondsSince1970(*end));
    // Presence decides, not the value: a size of 0 or a pinned value of false still adds a part
    // and counts as active.
    if (const auto size = minSize.get()) parts.push_back("minSize:" + std::to_string(*size));
    if (const auto size = maxSize.get()) parts.push_back("maxSize:" + std::to_string(*size));
    if (const auto pinned = pinnedOnly.get()) parts.push_back(std::string("pinned:") + (*pinned ? "true" : "false"));

    std::string key;
    for (const std::string& part : parts) {
        if (!key.empty()) key += '|';
        key += part;
    }
    return key;
}

bool SearchFilters::hasActiveFilters() const { return !cacheKey().empty(); }

} // namespace velmora
