#include "app/model/QuickAction.hpp"

#include <stdexcept>

namespace velmora {

namespace {

constexpr std::array<std::string_view, 19> transformNames = {
    "uppercase",        "lowercase",     "capitalize",     "reverse",           "removeWhitespace",
    "base64Encode",     "base64Decode",  "urlEncode",      "urlEncodeComponent", "urlDecode",
    "jsonFormat",       "minify",        "convertToMarkdown", "convertToJSON",   "extractLinks",
    "extractEmailAddresses", "extractPhoneNumbers", "extractDates", "extractPostalAddresses",
};

} // namespace

QuickAction QuickAction::plain(Kind kind) {
    if (kind == Kind::transform || kind == Kind::saveImage || kind == Kind::copyColorFormat) {
        throw std::invalid_argument("This quick action carries a value");
    }
    return {kind, std::monostate{}};
}

std::string_view name(QuickAction::TextTransform transform) {
    return transformNames.at(static_cast<std::size_t>(transform));
}

} // namespace velmora
