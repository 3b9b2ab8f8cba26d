/*
 * Turns a filter into its raw text and back through one table indexed by enumerator position, so
 * the table must follow the enum's order; a text not in it, such as "text", gives none.
 */
#include "app/model/ClipboardFilter.hpp"

#include <array>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 5> filterNames = {"All", "Text", "Images", "Files", "Recent"};

} // namespace

std::string_view rawValue(ClipboardFilter filter) { return filterNames.at(static_cast<std::size_t>(filter)); }

template <>
std::optional<ClipboardFilter> fromRawValue<ClipboardFilter>(std::string_view raw) {
    for (std::size_t i = 0; i < filterNames.size(); ++i) {
        if (filterNames[i] == raw) {
            return static_cast<ClipboardFilter>(i);
        }
    }
    return std::nullopt;
}

} // namespace velmora
