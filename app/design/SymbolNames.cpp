/*
 * Turns a dotted symbol name into an ordered list of names to try and picks the first one the
 * caller's predicate accepts. The name is split at its dots, then rejoined from ever fewer leading
 * parts. Nothing is cached, so each resolve builds the list anew.
 */
#include "app/design/SymbolNames.hpp"

#include <algorithm>

namespace velmora::SymbolNames {

namespace {

std::vector<std::string> parts(std::string_view name) {
    std::vector<std::string> result;
    std::size_t start = 0;
    // The <= lets a name ending in a dot yield a last empty part; an empty name yields one empty
    // part.
    while (start <= name.size()) {
        const auto dot = name.find('.', start);
        const auto end = dot == std::string_view::npos ? name.size() : dot;
        result.emplace_back(name.substr(start, end - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    return result;
}

std::string joined(const std::vector<std::string>& items, std::size_t count, bool keepFill) {
    std::string result;
    for (std::size_t i = 0; i < count; ++i) {
        // Drops "fill" at any place, not just at the end: "circle.fill.badge" becomes
        // "circle.badge".
        if (!keepFill && items[i] == "fill") continue;
        if (!result.empty()) result += '.';
        result += items[i];
    }
    return result;
}

void addOnce(std::vector<std::string>& list, std::string candidate) {
    // The name "fill" without its fill part leaves nothing, which must not become a candidate.
    if (candidate.empty()) return;
    if (std::find(list.begin(), list.end(), candidate) == list.end()) list.push_back(std::move(candidate));
}

} // namespace

std::vector<std::string> candidates(std::string_view name) {
    std::vector<std::string> result;
    const auto items = parts(name);
    for (std::size_t count = items.size(); count > 0; --count) {
        addOnce(result, joined(items, count, true));
        // "lock.shield.fill" gives itself, "lock.shield", "lock" and the fallback; the second
        // "lock.shield", from two parts, is dropped by addOnce.
        addOnce(result, joined(items, count, false));
    }
    addOnce(result, std::string(fallback));
    return result;
}

std::string resolve(std::string_view name, const std::function<bool(std::string_view)>& isShipped) {
    for (const auto& candidate : candidates(name)) {
        if (isShipped && isShipped(candidate)) return candidate;
    }
    return std::string(fallback);
}

} // namespace velmora::SymbolNames
