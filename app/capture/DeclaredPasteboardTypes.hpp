#pragma once

#include "platform/pasteboard/Pasteboard.hpp"

#include <set>
#include <string>
#include <string_view>

namespace velmora {

// The types the pasteboard's content declares. The X11 clipboard holds one
// item, so these are its targets.
struct DeclaredPasteboardTypes {
    std::set<std::string> types;

    static DeclaredPasteboardTypes of(const Pasteboard& pasteboard);
    bool contains(std::string_view type) const { return types.find(std::string(type)) != types.end(); }
};

} // namespace velmora
