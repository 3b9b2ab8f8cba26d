#pragma once

#include "platform/pasteboard/PasteboardFlavor.hpp"

#include "platform/foundation/Bytes.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// How pasteboard types and X11 selection targets correspond. Targets are atom
// names; apart from the legacy text targets they are the types themselves.
struct X11ClipboardTargets {
    // At most this many types are kept of one owner's offer. Any program on the
    // desktop may offer as many as it likes; a real one offers a few dozen.
    static constexpr std::size_t maxTypes = 256;

    // Whether a type name can be kept: printable text (UTF-8 with no control
    // characters), not empty.
    static bool isUsableTypeName(std::string_view name);
    // Whether a target may be kept as a type of its own: not one of the selection protocol
    // (TARGETS, TIMESTAMP, MULTIPLE, SAVE_TARGETS …), nor one answered with a handle to the owner's
    // X resources or with facts about the owner (PIXMAP, BITMAP, DRAWABLE, COLORMAP, WINDOW …),
    // which are nothing once the owner is gone, nor TEXT or COMPOUND_TEXT (read as the text types).
    static bool isContentTarget(std::string_view name);
    // Whether this program reads or writes the type itself: the MIME types it
    // records, the marker types and the text targets. These are kept first
    // when an offer holds more than `maxTypes` types.
    static bool isKnownType(std::string_view name);

    // The pasteboard types of an owner's target list, in its order, each once:
    // protocol targets and names that are not printable text dropped,
    // UTF8_STRING as "text/plain;charset=utf-8", and STRING or a text target in
    // another charset also as "text/plain", but only when no UTF-8 text is
    // offered. At most `maxTypes`: every known type, then the others in the
    // owner's order while there is room. Linear in the number of targets.
    static std::vector<std::string> typesFromTargets(const std::vector<std::string>& targets);

    // The kind of data a type names, the same for every name of one data: "text"
    // for the text types and targets, "image" for images, the type itself for
    // any other.
    static std::string kindOf(std::string_view type);

    // The targets to ask an owner for, in order, to read one pasteboard type;
    // for "text/plain", the text targets in other charsets among `offered` last.
    static std::vector<std::string> targetsForType(std::string_view type, const std::vector<std::string>& offered = {});

    // The targets we offer for our own content (TARGETS and TIMESTAMP aside):
    // every type, plus UTF8_STRING, TEXT and "text/plain" for UTF-8 text.
    static std::vector<std::string> targetsForContent(const std::vector<PasteboardFlavor>& flavors);

    // The charset a text target names: "UTF-8" for UTF8_STRING, "ISO-8859-1"
    // for STRING (the selection protocol's definition), the charset parameter
    // of a "text/plain;charset=…" target, none for other targets.
    static std::optional<std::string> charsetOf(std::string_view target);

    // Text an owner sent through `target`, as UTF-8: decoded by the charset the
    // target names, and where it names none (plain "text/plain") or names one
    // that is unknown, taken as UTF-8. Sequences the charset cannot decode
    // become U+FFFD, so text in a wrong encoding is kept rather than lost.
    static Bytes textAsUTF8(std::string_view target, const Bytes& data);

    // The flavour of our content that answers a request for `target`, or null.
    static const PasteboardFlavor* flavorForTarget(const std::vector<PasteboardFlavor>& flavors,
                                                  std::string_view target);
};

} // namespace velmora
