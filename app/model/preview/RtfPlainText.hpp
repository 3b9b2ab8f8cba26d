#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The visible text of an RTF document, as UTF-8: paragraph and line breaks
// become "\n", tabs "\t"; Unicode escapes (\uN with its \ucN fallback),
// hexadecimal escapes (Windows-1252) and escaped braces and backslashes are
// decoded; font, colour and style tables, document information, pictures,
// fields' instructions and other hidden destinations are left out. Nothing
// for input that is not RTF ("{\rtf" at the start). Never recursive: deeply
// nested groups are read with a bounded stack, and nesting past 512 levels
// ends the text there.
struct RtfPlainText {
    static std::optional<std::string> extract(std::string_view rtf);
};

} // namespace velmora
