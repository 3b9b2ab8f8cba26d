#pragma once

namespace velmora {

class ClipboardContentTypeSet;

// Which clips can be edited as text: those holding a text of some kind (plain,
// code, a link, rich text or HTML), and neither a picture nor files.
struct ClipEditability {
    // A clip is editable when its types share one of these and none of the non-editable ones.
    static ClipboardContentTypeSet editableContentTypes();
    static ClipboardContentTypeSet nonEditableContentTypes();
    static bool isEditable(const ClipboardContentTypeSet& types);
};

} // namespace velmora
