/*
 * Translates between pasteboard types and X11 target names with plain string functions that keep
 * no state and never talk to the server. Two of them serve reading: an owner's offer becomes
 * types, and a chosen type becomes the names to request. The other two serve our own content and
 * must stay in step, since every name targetsForContent announces has to find a flavour in
 * flavorForTarget.
 */
#include "platform/qt/X11ClipboardTargets.hpp"

#include "platform/pasteboard/PasteboardTypes.hpp"

#include <algorithm>
#include <array>

namespace velmora {

namespace {

constexpr std::string_view utf8String = "UTF8_STRING";
constexpr std::string_view latin1String = "STRING";
constexpr std::string_view textTarget = "TEXT";

// Targets of the selection protocol itself, never content.
constexpr std::array<std::string_view, 10> protocolTargets{
    "TARGETS", "TIMESTAMP", "MULTIPLE", "SAVE_TARGETS", "DELETE",
    "INSERT_PROPERTY", "INSERT_SELECTION", "LENGTH", "COMPOUND_TEXT", "TEXT",
};

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void addOnce(std::vector<std::string>& list, std::string_view value) {
    if (!contains(list, value)) list.emplace_back(value);
}

} // namespace

std::vector<std::string> X11ClipboardTargets::typesFromTargets(const std::vector<std::string>& targets) {
    // Settled over the whole list before the loop, because STRING may come before UTF8_STRING:
    // {STRING, UTF8_STRING} gives only the UTF-8 type, {STRING} alone gives plain text.
    const bool offersUTF8 = contains(targets, utf8String) || contains(targets, PasteboardTypes::plainTextUTF8);
    std::vector<std::string> types;
    for (const auto& target : targets) {
        if (target.empty()) continue;
        // TEXT is dropped here although targetsForContent offers it for our own text.
        if (std::find(protocolTargets.begin(), protocolTargets.end(), target) != protocolTargets.end()) continue;
        if (target == utf8String) {
            addOnce(types, PasteboardTypes::plainTextUTF8);
        } else if (target == latin1String) {
            if (!offersUTF8) addOnce(types, PasteboardTypes::plainText);
        } else {
            addOnce(types, target);
        }
    }
    return types;
}

std::vector<std::string> X11ClipboardTargets::targetsForType(std::string_view type) {
    // The type's own name comes first and the legacy one second, as typesFromTargets may have made
    // this type from either.
    if (type == PasteboardTypes::plainTextUTF8) return {std::string(type), std::string(utf8String)};
    if (type == PasteboardTypes::plainText) return {std::string(type), std::string(latin1String)};
    return {std::string(type)};
}

std::vector<std::string> X11ClipboardTargets::targetsForContent(const std::vector<PasteboardFlavor>& flavors) {
    std::vector<std::string> targets;
    for (const auto& flavor : flavors) addOnce(targets, flavor.type);
    const bool hasUTF8 = std::any_of(flavors.begin(), flavors.end(), [](const PasteboardFlavor& flavor) {
        return flavor.type == PasteboardTypes::plainTextUTF8;
    });
    if (hasUTF8) {
        addOnce(targets, utf8String);
        addOnce(targets, textTarget);
        addOnce(targets, PasteboardTypes::plainText);
    }
    return targets;
}

const PasteboardFlavor* X11ClipboardTargets::flavorForTarget(const std::vector<PasteboardFlavor>& flavors,
                                                            std::string_view target) {
    auto find = [&flavors](std::string_view type) -> const PasteboardFlavor* {
        auto found = std::find_if(flavors.begin(), flavors.end(),
                                  [type](const PasteboardFlavor& flavor) { return flavor.type == type; });
        return found == flavors.end() ? nullptr : &*found;
    };
    // An exact match wins, so content carrying its own plain text flavour answers with that one,
    // and the UTF-8 text stands in only without it. The pointer leads into the caller's vector and
    // lasts only while that is unchanged.
    if (const auto* exact = find(target)) return exact;
    if (target == utf8String || target == textTarget || target == PasteboardTypes::plainText) {
        return find(PasteboardTypes::plainTextUTF8);
    }
    return nullptr;
}

} // namespace velmora
