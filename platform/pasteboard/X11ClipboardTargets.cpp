/*
 * Translates between X11 selection targets and pasteboard types in both directions. For another
 * program's content, the offered targets become types, a chosen type becomes the list of targets
 * to request, and the bytes that arrive are turned into UTF-8 by the charset their target names.
 * For this program's own content, the flavours become the targets to offer, and a requested target
 * is matched back to a flavour. The functions hold no state, and the last two must agree: an alias
 * offered by one has to be resolved by the other.
 */
#include "platform/pasteboard/X11ClipboardTargets.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/pasteboard/PasteboardTypes.hpp"

#include <unicode/ucnv.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>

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

constexpr std::string_view plainTextPrefix = "text/plain;charset=";

std::string lowercasedASCII(std::string_view text) {
    std::string lowered(text);
    // The cast to unsigned char matters because tolower is undefined for negative values, which
    // bytes above 127 become where char is signed.
    for (auto& c : lowered) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return lowered;
}

bool namesUTF8(std::string_view charset) {
    const auto lowered = lowercasedASCII(charset);
    return lowered == "utf-8" || lowered == "utf8";
}

// "text/plain;charset=X" with X other than UTF-8.
bool isOtherCharsetText(std::string_view target) {
    const auto charset = X11ClipboardTargets::charsetOf(target);
    // charsetOf also names a charset for the two legacy targets, so they are excluded here and
    // STRING is left to the callers' own handling.
    return charset && target != utf8String && target != latin1String && !namesUTF8(*charset);
}

bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

void addOnce(std::vector<std::string>& list, std::string_view value) {
    if (!contains(list, value)) list.emplace_back(value);
}

} // namespace

std::vector<std::string> X11ClipboardTargets::typesFromTargets(const std::vector<std::string>& targets) {
    // Decided over the whole list before the loop, since an owner may name STRING ahead of
    // UTF8_STRING. STRING and text/html alone give text/plain and text/html; with UTF8_STRING
    // added, STRING yields nothing.
    const bool offersUTF8 = contains(targets, utf8String) || contains(targets, PasteboardTypes::plainTextUTF8);
    std::vector<std::string> types;
    for (const auto& target : targets) {
        if (target.empty()) continue;
        if (std::find(protocolTargets.begin(), protocolTargets.end(), target) != protocolTargets.end()) continue;
        if (target == utf8String) {
            addOnce(types, PasteboardTypes::plainTextUTF8);
        } else if (target == latin1String) {
            if (!offersUTF8) addOnce(types, PasteboardTypes::plainText);
        } else {
            // Adds the general type ahead of the specific one: text/plain;charset=iso-8859-15
            // gives text/plain, then itself.
            if (isOtherCharsetText(target) && !offersUTF8) addOnce(types, PasteboardTypes::plainText);
            addOnce(types, target);
        }
    }
    return types;
}

std::vector<std::string> X11ClipboardTargets::targetsForType(std::string_view type,
                                                             const std::vector<std::string>& offered) {
    if (type == PasteboardTypes::plainTextUTF8) return {std::string(type), std::string(utf8String)};
    if (type == PasteboardTypes::plainText) {
        // The plain type comes first and the Latin-1 target second; with nothing offered, these
        // two are the whole answer.
        std::vector<std::string> targets{std::string(type), std::string(latin1String)};
        for (const auto& target : offered) {
            if (isOtherCharsetText(target)) addOnce(targets, target);
        }
        return targets;
    }
    return {std::string(type)};
}

std::optional<std::string> X11ClipboardTargets::charsetOf(std::string_view target) {
    if (target == utf8String) return std::string("UTF-8");
    if (target == latin1String) return std::string("ISO-8859-1");
    // The prefix is matched without regard to case, and a target that ends right after the equals
    // sign names no charset.
    if (target.size() <= plainTextPrefix.size() || lowercasedASCII(target.substr(0, plainTextPrefix.size())) != plainTextPrefix) {
        return std::nullopt;
    }
    auto charset = target.substr(plainTextPrefix.size());
    // Later parameters are cut before the quotes are stripped, because the closing quote is last
    // only after the cut: "ISO-8859-15";format=flowed becomes ISO-8859-15. The name keeps its
    // case, so comparisons have to fold it.
    if (const auto end = charset.find(';'); end != std::string_view::npos) charset = charset.substr(0, end);
    if (charset.size() >= 2 && charset.front() == '"' && charset.back() == '"') charset = charset.substr(1, charset.size() - 2);
    if (charset.empty()) return std::nullopt;
    return std::string(charset);
}

Bytes X11ClipboardTargets::textAsUTF8(std::string_view target, const Bytes& data) {
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    const auto utf8 = [](std::string_view text) {
        const auto repaired = Text::repairedUtf8(text);
        return Bytes(repaired.begin(), repaired.end());
    };
    const auto charset = charsetOf(target);
    // The size limit keeps the int32_t casts below in range and leaves room for output up to four
    // times as long as the input.
    if (!charset || namesUTF8(*charset) || data.size() > static_cast<std::size_t>(INT32_MAX / 4)) return utf8(raw);
    // ICU's converter puts its substitute in for what the charset cannot decode.
    UErrorCode status = U_ZERO_ERROR;
    // The first call has no output buffer and only measures, so an overflow error is the expected
    // result. The single byte E9 sent as STRING needs 2 bytes, C3 A9.
    const auto needed = ucnv_convert("UTF-8", charset->c_str(), nullptr, 0, raw.data(), static_cast<int32_t>(raw.size()), &status);
    if (status != U_BUFFER_OVERFLOW_ERROR && U_FAILURE(status)) return utf8(raw); // a charset ICU does not know
    std::string converted(static_cast<std::size_t>(needed), '\0');
    // ICU functions return at once when handed a failing status, so the overflow from measuring
    // must be cleared before the real conversion.
    status = U_ZERO_ERROR;
    // The buffer has exactly the measured length and no room for a terminator; ICU reports that as
    // a warning, which U_FAILURE does not count.
    ucnv_convert("UTF-8", charset->c_str(), converted.data(), needed, raw.data(), static_cast<int32_t>(raw.size()), &status);
    if (U_FAILURE(status)) return utf8(raw);
    return utf8(converted);
}

std::vector<std::string> X11ClipboardTargets::targetsForContent(const std::vector<PasteboardFlavor>& flavors) {
    std::vector<std::string> targets;
    for (const auto& flavor : flavors) addOnce(targets, flavor.type);
    const bool hasUTF8 = std::any_of(flavors.begin(), flavors.end(), [](const PasteboardFlavor& flavor) {
        return flavor.type == PasteboardTypes::plainTextUTF8;
    });
    // These aliases are offered only when a UTF-8 flavour exists to answer them; a text/plain
    // flavour of the content's own is not listed twice.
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
    // An exact match wins, so content with its own text/plain flavour serves that one instead of
    // the UTF-8 text. The pointer refers into the caller's vector and lasts only while that vector
    // is unchanged.
    if (const auto* exact = find(target)) return exact;
    if (target == utf8String || target == textTarget || target == PasteboardTypes::plainText) {
        return find(PasteboardTypes::plainTextUTF8);
    }
    return nullptr;
}

} // namespace velmora
