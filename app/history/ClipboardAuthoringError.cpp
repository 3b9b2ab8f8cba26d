/*
 * Builds each authoring error through a named factory that pairs a code with a readable message
 * and fills only the fields that code uses; the others stay zero or empty.
 */
#include "app/history/ClipboardAuthoringError.hpp"

#include "platform/foundation/ByteCountFormatter.hpp"

namespace velmora {

// The description goes to the base class, so it is read back through what() and is not held in a
// field here.
ClipboardAuthoringError::ClipboardAuthoringError(Code code, std::string description, std::int64_t bytes,
                                                 std::int64_t limit, std::string id)
    : std::runtime_error(std::move(description)), code_(code), bytes_(bytes), limit_(limit), id_(std::move(id)) {}

ClipboardAuthoringError ClipboardAuthoringError::contentTooLarge(std::int64_t bytes, std::int64_t limit) {
    // The braces call the private constructor, and the trailing empty pair gives an empty id.
    return {Code::contentTooLarge,
            "That snippet is " + ByteCountFormatter::format(bytes) + ". The limit is " +
                ByteCountFormatter::format(limit) + ".",
            bytes, limit, {}};
}

ClipboardAuthoringError ClipboardAuthoringError::itemNotFound(std::string id) {
    return {Code::itemNotFound, "That item is no longer in your history.", 0, 0, std::move(id)};
}

ClipboardAuthoringError ClipboardAuthoringError::emptyContent() {
    return {Code::emptyContent, "A snippet needs some text.", 0, 0, {}};
}

ClipboardAuthoringError ClipboardAuthoringError::notEditable() {
    return {Code::notEditable, "Only text items can be edited.", 0, 0, {}};
}

ClipboardAuthoringError ClipboardAuthoringError::changedSinceEditBegan() {
    return {Code::changedSinceEditBegan, "That item changed after you started editing it.", 0, 0, {}};
}

} // namespace velmora
