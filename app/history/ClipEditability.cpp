#include "app/history/ClipEditability.hpp"

#include "app/model/ClipboardContentTypeSet.hpp"

namespace velmora {

bool ClipEditability::isEditable(const ClipboardContentTypeSet& types) {
    using T = ClipboardContentType;
    if (types.contains(T::image) || types.contains(T::file)) return false;
    for (T type : {T::text, T::code, T::url, T::webLink, T::rtf, T::html, T::richText}) {
        if (types.contains(type)) return true;
    }
    return false;
}

} // namespace velmora
