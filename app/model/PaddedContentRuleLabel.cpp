#include "app/model/PaddedContentRuleLabel.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Text.hpp"

#include <array>

namespace velmora {

bool PaddedContentRuleLabel::isAcceptable(std::string_view label) {
    return label.size() <= maxByteCount && label.find('\0') == std::string_view::npos;
}

PaddedContentRuleLabel& PaddedContentRuleLabel::operator=(std::optional<std::string> label) {
    if (label && !isAcceptable(*label)) {
        label.reset();
    }
    label_ = std::move(label);
    return *this;
}

Json PaddedContentRuleLabel::toJson() const {
    std::array<std::uint8_t, maxByteCount> buffer{};
    if (label_) {
        std::copy(label_->begin(), label_->end(), buffer.begin());
    }
    return lowerHex(buffer);
}

PaddedContentRuleLabel PaddedContentRuleLabel::fromJson(const Json& value) {
    PaddedContentRuleLabel result;
    if (!value.is_string()) {
        return result;
    }
    const auto& hex = value.get_ref<const std::string&>();
    if (hex.size() != maxByteCount * 2) {
        return result;
    }
    std::string bytes;
    bytes.reserve(maxByteCount);
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        int high = hexDigitValue(hex[i]);
        int low = hexDigitValue(hex[i + 1]);
        if (high < 0 || low < 0) {
            return result;
        }
        bytes.push_back(static_cast<char>((high << 4) | low));
    }
    bytes.resize(std::min(bytes.find('\0'), bytes.size()));
    if (bytes.empty() || !Text::isValidUtf8(bytes)) {
        return result;
    }
    result.label_ = std::move(bytes);
    return result;
}

} // namespace velmora
