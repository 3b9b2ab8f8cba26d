#pragma once

#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velmora {

// One piece of an HTML text: character data (entities decoded, never empty),
// a start tag (names lower-cased, attribute values decoded) or an end tag.
struct HTMLToken {
    struct Text {
        std::string text;
        bool operator==(const Text&) const = default;
    };
    struct StartTag {
        std::string name;
        std::map<std::string, std::string> attributes;
        bool selfClosing = false;
        bool operator==(const StartTag&) const = default;
    };
    struct EndTag {
        std::string name;
        bool operator==(const EndTag&) const = default;
    };
    std::variant<Text, StartTag, EndTag> value;
    bool operator==(const HTMLToken&) const = default;
};

// A forgiving HTML tokenizer: never fails, reads what it cannot parse as a tag
// as text, drops comments, declarations and the contents of non-visible
// elements (script, style, head …) and merges adjacent text. Builds no tree.
namespace HTMLTokenizer {

std::vector<HTMLToken> tokenize(std::string_view html);
// Decodes the numeric references and the 21 named ones this tokenizer knows.
std::string decodeHTMLEntities(std::string_view text);

} // namespace HTMLTokenizer

} // namespace velmora
