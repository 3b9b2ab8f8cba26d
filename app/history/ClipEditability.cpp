#include "app/history/ClipEditability.hpp"

#include "app/model/ClipboardContentTypeSet.hpp"

namespace velmora {

ClipboardContentTypeSet ClipEditability::editableContentTypes() {
    using T = ClipboardContentType;
    return {T::text, T::code, T::url, T::webLink, T::rtf, T::html, T::richText};
}

ClipboardContentTypeSet ClipEditability::nonEditableContentTypes() {
    return {ClipboardContentType::image, ClipboardContentType::file};
}

bool ClipEditability::isEditable(const ClipboardContentTypeSet& types) {
    static const ClipboardContentTypeSet editable = editableContentTypes();
    static const ClipboardContentTypeSet nonEditable = nonEditableContentTypes();
    return !types.intersects(nonEditable) && types.intersects(editable);
}

} // namespace velmora
