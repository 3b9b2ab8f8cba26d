#include "app/desktop/WebURLOpenPolicy.hpp"

#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <unicode/bytestream.h>
#include <unicode/idna.h>
#include <unicode/uchar.h>

#include <memory>
#include <set>
#include <stdexcept>

namespace velmora {

namespace {

bool isAscii(std::string_view text) {
    for (const char c : text) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Percent-encodes the bytes that may never stand in a URL as written: non-ASCII
// bytes, controls and "\"<>\\^`{|}". Everything else is left for the parser to judge.
std::string encodingInvalidCharacters(std::string_view text) {
    static constexpr std::string_view neverValid = "\"<>\\^`{|}";
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || byte < 0x20 || byte == 0x7F || neverValid.find(c) != std::string_view::npos) {
            out += '%';
            out += digits[byte >> 4];
            out += digits[byte & 0x0F];
        } else {
            out += c;
        }
    }
    return out;
}

const icu::IDNA& uts46() {
    static const std::unique_ptr<icu::IDNA> idna = [] {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::IDNA> instance(icu::IDNA::createUTS46Instance(
            UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE, status));
        if (U_FAILURE(status) || !instance) throw std::runtime_error("ICU IDNA is unavailable");
        return instance;
    }();
    return *idna;
}

// The ASCII form of a domain name; nothing when IDNA finds an error.
std::optional<std::string> asciiDomainName(std::string_view name) {
    UErrorCode status = U_ZERO_ERROR;
    icu::IDNAInfo info;
    std::string ascii;
    icu::StringByteSink<std::string> sink(&ascii);
    uts46().nameToASCII_UTF8(icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())), sink, info, status);
    if (U_FAILURE(status) || info.hasErrors() || ascii.empty()) return std::nullopt;
    return ascii;
}

// The host as the platform's URL type reports it: percent escapes decoded.
std::optional<std::string> decodedHost(const UrlComponents& url) {
    if (!url.host) return std::nullopt;
    return UrlComponents::percentDecode(*url.host);
}

} // namespace

const std::set<std::string, std::less<>>& WebURLOpenPolicy::allowedSchemes() {
    static const std::set<std::string, std::less<>> schemes{"http", "https"};
    return schemes;
}

WebURLOpenPolicy::Script WebURLOpenPolicy::script(char32_t c) {
    if ((c >= 0x20 && c <= 0x40) || (c >= 0x5B && c <= 0x60) || (c >= 0x7B && c <= 0x7E)) return Script::common;
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z') || (c >= 0x80 && c <= 0x24F)) return Script::latin;
    if (c >= 0x400 && c <= 0x4FF) return Script::cyrillic;
    if (c >= 0x370 && c <= 0x3FF) return Script::greek;
    if (c >= 0x600 && c <= 0x6FF) return Script::arabic;
    if (c >= 0x590 && c <= 0x5FF) return Script::hebrew;
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_NONCHARACTER_CODE_POINT)) {
        return Script::inherited;
    }
    return Script::other;
}

bool WebURLOpenPolicy::isHomographRisk(std::string_view host) {
    std::set<Script> scripts;
    for (const char32_t c : Text::codePoints(host)) scripts.insert(script(c));
    const bool hasLatin = scripts.contains(Script::latin);
    std::erase_if(scripts, [](Script s) { return s == Script::common || s == Script::latin || s == Script::inherited; });
    if (scripts.size() >= 2) return true;
    if (scripts.size() == 1) return hasLatin;
    return false;
}

std::optional<std::string> WebURLOpenPolicy::openableURL(std::string_view text) {
    const std::string_view trimmed = Text::trimmedOfSpacesAndNewlines(text);
    if (trimmed.empty() || Text::containsCodePoint(trimmed, Text::isWhiteSpaceProperty)) return std::nullopt;

    auto url = UrlComponents::parse(encodingInvalidCharacters(trimmed));
    if (!url) return std::nullopt;
    const auto scheme = url->lowercasedScheme();
    if (!scheme || !allowedSchemes().contains(*scheme)) return std::nullopt;

    const auto host = decodedHost(*url);
    if (!host) return std::nullopt;
    const std::string lowercasedHost = Text::lowercased(*host);
    if (lowercasedHost.empty() || isHomographRisk(lowercasedHost)) return std::nullopt;
    if (url->user || url->password) return std::nullopt;

    if (!isAscii(*host)) {
        auto ascii = asciiDomainName(*host);
        if (!ascii) return std::nullopt;
        url->host = std::move(*ascii);
    }
    try {
        return url->absoluteString();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::optional<std::string> WebURLOpenPolicy::displayHost(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    const auto url = UrlComponents::parse(encodingInvalidCharacters(trimmed));
    if (!url) return std::nullopt;
    const auto host = decodedHost(*url);
    if (!host || host->empty()) return std::nullopt;
    if (host->find(':') != std::string::npos) return Text::lowercased(*host); // an IPv6 literal
    return asciiDomainName(*host);
}

} // namespace velmora
