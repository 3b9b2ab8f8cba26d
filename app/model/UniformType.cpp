/*
 * Maps type identifiers to MIME types through a fixed table and defines the named constants. The
 * constants repeat their table rows instead of looking them up, so a changed MIME type has to be
 * changed in both places.
 */
#include "app/model/UniformType.hpp"

#include <array>
#include <utility>

namespace velmora {

namespace {

// The array size is part of the type: a new row needs a higher count, and a count above the number
// of rows would leave empty pairs at the end.
constexpr std::array<std::pair<std::string_view, std::string_view>, 16> knownTypes = {{
    {"public.plain-text", "text/plain"},
    {"public.utf8-plain-text", "text/plain;charset=utf-8"},
    {"public.rtf", "text/rtf"},
    {"public.html", "text/html"},
    {"public.image", "image/*"},
    {"public.png", "image/png"},
    {"public.jpeg", "image/jpeg"},
    {"public.tiff", "image/tiff"},
    {"com.compuserve.gif", "image/gif"},
    {"public.heic", "image/heic"},
    {"org.webmproject.webp", "image/webp"},
    {"com.adobe.pdf", "application/pdf"},
    {"public.file-url", "text/uri-list"},
    {"public.url", "text/x-moz-url"},
    {"public.json", "application/json"},
    {"public.data", "application/octet-stream"},
}};

} // namespace

// These constants hold std::string members and are built at program start, so static initialisers
// in other source files cannot rely on them being ready. The constexpr table has no such limit.
const UniformType UniformType::plainText{"public.plain-text", "text/plain"};
const UniformType UniformType::rtf{"public.rtf", "text/rtf"};
const UniformType UniformType::html{"public.html", "text/html"};
const UniformType UniformType::image{"public.image", "image/*"};
const UniformType UniformType::fileURL{"public.file-url", "text/uri-list"};
const UniformType UniformType::json{"public.json", "application/json"};

// Scans the table in order and copies the matching row into a new object. The comparison is exact,
// so "Public.png" gives nullopt.
std::optional<UniformType> UniformType::fromIdentifier(std::string_view identifier) {
    for (const auto& [known, mime] : knownTypes) {
        if (known == identifier) {
            return UniformType(std::string(known), std::string(mime));
        }
    }
    return std::nullopt;
}

} // namespace velmora
