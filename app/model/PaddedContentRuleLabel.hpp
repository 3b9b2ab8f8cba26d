#pragma once

#include "app/model/json/Json.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The content-rule category of a clip payload. Its JSON value always takes 192
// hexadecimal digits (96 bytes, zero padded), so the payload's length does not give the
// label away.
class PaddedContentRuleLabel {
public:
    static constexpr std::size_t maxByteCount = 96;

    PaddedContentRuleLabel() = default;
    PaddedContentRuleLabel(std::optional<std::string> label) { *this = std::move(label); }

    // A label longer than 96 UTF-8 bytes or holding a NUL byte is stored as absent.
    PaddedContentRuleLabel& operator=(std::optional<std::string> label);

    const std::optional<std::string>& label() const { return label_; }

    Json toJson() const;
    // Never fails: any value that is not the padded form of a label reads as absent.
    static PaddedContentRuleLabel fromJson(const Json& value);

    // Whether `label` passes the category check of assignment.
    static bool isAcceptable(std::string_view label);

private:
    std::optional<std::string> label_;
};

} // namespace velmora
