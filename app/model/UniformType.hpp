#pragma once

#include <compare>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// A uniform type identifier ("public.plain-text") from the small table of types the clip
// records use, each with its MIME type.
class UniformType {
public:
    static const UniformType plainText;
    static const UniformType rtf;
    static const UniformType html;
    static const UniformType image;
    static const UniformType fileURL;
    static const UniformType json;

    // The type with that identifier (exact match), or nullopt when the table has none.
    static std::optional<UniformType> fromIdentifier(std::string_view identifier);

    const std::string& identifier() const { return identifier_; }
    const std::string& preferredMIMEType() const { return mimeType_; }

    bool operator==(const UniformType& other) const { return identifier_ == other.identifier_; }
    std::strong_ordering operator<=>(const UniformType& other) const { return identifier_ <=> other.identifier_; }

private:
    UniformType(std::string identifier, std::string mimeType)
        : identifier_(std::move(identifier)), mimeType_(std::move(mimeType)) {}

    std::string identifier_;
    std::string mimeType_;
};

} // namespace velmora
