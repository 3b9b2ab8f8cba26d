/*
 * Turns link text into URL components, resolves references against a base and hands back the path
 * and the whole string. Both parse and resolving go through parseReference, which encodes
 * non-ASCII bytes, parses, then brings the host to its ASCII form. After that, parse insists on a
 * scheme, while resolving fills the gaps in the reference from the base and parses the result once
 * more as a check. Text that fails a step gives nothing, never a half-built link.
 */
#include "app/popup/linkpreview/LinkPreviewURL.hpp"

#include <unicode/uidna.h>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

struct PreviewIdnaDeleter {
    void operator()(UIDNA* idna) const { uidna_close(idna); }
};

// The host in its ASCII form, or nothing when UTS #46 refuses it.
std::optional<std::string> previewAsciiHost(const std::string& host) {
    // The converter is opened on the first call and kept for the process. If that opening fails,
    // the null pointer is kept too, and each later call refuses its host.
    UErrorCode status = U_ZERO_ERROR;
    static const std::unique_ptr<UIDNA, PreviewIdnaDeleter> idna(
        uidna_openUTS46(UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ, &status));
    if (!idna) return std::nullopt;
    status = U_ZERO_ERROR;
    UIDNAInfo info = UIDNA_INFO_INITIALIZER;
    // Four bytes for each input byte plus 64, so a 10-byte host gets 104. A longer result sets a
    // failure status, so the host is refused and not cut short.
    std::string out(host.size() * 4 + 64, '\0');
    const int32_t length = uidna_nameToASCII_UTF8(idna.get(), host.data(), static_cast<int32_t>(host.size()),
                                                  out.data(), static_cast<int32_t>(out.size()), &info, &status);
    // Hyphen placement is a registration rule, not a safety one: real hosts
    // such as "r3---sn-abc.example.net" break it.
    const uint32_t tolerated = UIDNA_ERROR_HYPHEN_3_4 | UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN;
    // ICU reports a bad name in info.errors while status can still be a success, so both are
    // checked.
    if (U_FAILURE(status) || (info.errors & ~tolerated) != 0 || length <= 0) return std::nullopt;
    out.resize(static_cast<std::size_t>(length));
    return out;
}

bool previewNeedsIdna(const std::string& host) {
    if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return true;
    std::string lower = host;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower.starts_with("xn--") || lower.find(".xn--") != std::string::npos;
}

std::string previewEncodeNonAscii(std::string_view text) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes must be unsigned: as a signed char, 0xC3 would be negative and slip past the test.
    // "é" is the bytes C3 A9 and becomes "%C3%A9". A "%" already in the text is ASCII and passes
    // unchanged, so existing escapes are not encoded twice.
    for (unsigned char c : text) {
        if (c >= 0x80) {
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// RFC 3986 section 5.2.4.
std::string previewRemoveDotSegments(std::string_view input) {
    std::string output;
    std::string in(input);
    // Each pass shortens the input. "/a/b/../c" first moves "/a" and "/b" to the output, then
    // "/../c" becomes "/c" and takes "/b" back off, which leaves "/a/c".
    while (!in.empty()) {
        if (in.starts_with("../")) {
            in.erase(0, 3);
        } else if (in.starts_with("./")) {
            in.erase(0, 2);
        } else if (in.starts_with("/./")) {
            in.erase(0, 2);
        } else if (in == "/.") {
            in = "/";
        } else if (in.starts_with("/../") || in == "/..") {
            in = in == "/.." ? "/" : in.substr(3);
            // Removes the last output segment together with its slash. With nothing left to remove
            // the output stays empty, so "/../a" gives "/a" and cannot climb above the root.
            const std::size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (in == "." || in == "..") {
            in.clear();
        } else {
            // A leading slash belongs to its segment, so the search starts after it: "/a/b" moves
            // "/a" and leaves "/b".
            const std::size_t next = in.find('/', in.front() == '/' ? 1 : 0);
            output += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return output;
}

} // namespace

std::optional<UrlComponents> LinkPreviewURL::parseReference(std::string_view text) {
    auto components = UrlComponents::parse(previewEncodeNonAscii(text));
    if (!components) return std::nullopt;
    // A colon in the host marks an IPv6 literal, which is no domain name and skips the IDNA step.
    if (components->host && components->host->find(':') == std::string::npos) {
        const std::string& written = *components->host;
        std::string host = written;
        // A non-ASCII host arrives here escaped by the encoding above and must be decoded first:
        // "bücher.example" comes as "b%C3%BCcher.example" and ends as "xn--bcher-kva.example".
        if (written.find('%') != std::string::npos) {
            auto decoded = UrlComponents::percentDecode(written);
            if (!decoded) return std::nullopt;
            host = *decoded;
        }
        // A host written with escapes is checked even when it decodes to plain ASCII.
        if (previewNeedsIdna(host) || host != written) {
            auto ascii = previewAsciiHost(host);
            if (!ascii) return std::nullopt;
            host = *ascii;
        }
        // Assigned last, because `written` refers to this same string.
        components->host = host;
    }
    return components;
}

std::optional<LinkPreviewURL> LinkPreviewURL::parse(std::string_view text) {
    auto components = parseReference(text);
    if (!components || !components->scheme) return std::nullopt;
    return LinkPreviewURL(std::move(*components));
}

std::optional<LinkPreviewURL> LinkPreviewURL::resolving(std::string_view reference) const {
    auto ref = parseReference(reference);
    if (!ref) return std::nullopt;
    UrlComponents target;
    if (ref->scheme) {
        target = *ref;
        target.path = previewRemoveDotSegments(ref->path);
    } else {
        target.scheme = components_.scheme;
        // A reference such as "//host/path" takes only the scheme from the base.
        if (ref->host) {
            target.user = ref->user;
            target.password = ref->password;
            target.host = ref->host;
            target.port = ref->port;
            target.path = previewRemoveDotSegments(ref->path);
            target.query = ref->query;
        } else {
            target.user = components_.user;
            target.password = components_.password;
            target.host = components_.host;
            target.port = components_.port;
            if (ref->path.empty()) {
                target.path = components_.path;
                // Against "/list?p=1", "?p=2" replaces the query, while "#x" keeps "p=1".
                target.query = ref->query ? ref->query : components_.query;
            } else {
                if (ref->path.front() == '/') {
                    target.path = previewRemoveDotSegments(ref->path);
                } else {
                    std::string merged;
                    if (components_.host && components_.path.empty()) {
                        merged = "/" + ref->path;
                    } else {
                        // The base path is kept up to its last slash: "/docs/intro" with
                        // "../img/x.png" merges to "/docs/../img/x.png", then becomes
                        // "/img/x.png".
                        const std::size_t slash = components_.path.rfind('/');
                        merged = (slash == std::string::npos ? std::string() : components_.path.substr(0, slash + 1)) +
                                 ref->path;
                    }
                    target.path = previewRemoveDotSegments(merged);
                }
                target.query = ref->query;
            }
        }
    }
    target.fragment = ref->fragment;
    // Writing the parts out can throw, and the joined text may not parse; either way there is no
    // link.
    try {
        auto reparsed = UrlComponents::parse(target.absoluteString());
        if (!reparsed || !reparsed->scheme) return std::nullopt;
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
    return LinkPreviewURL(std::move(target));
}

std::string LinkPreviewURL::decodedPath() const {
    return UrlComponents::percentDecode(components_.path).value_or(components_.path);
}

std::vector<std::string> LinkPreviewURL::pathComponents() const {
    std::vector<std::string> pieces;
    std::string_view path = components_.path;
    std::size_t start = 0;
    // Splitting comes before decoding, so "/a%2Fb/c" gives "a/b" and "c". The bound includes the
    // end of the path, where a trailing slash leaves an empty piece that is skipped.
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string_view piece = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!piece.empty()) pieces.push_back(UrlComponents::percentDecode(piece).value_or(std::string(piece)));
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }
    return pieces;
}

std::string LinkPreviewURL::absoluteString() const {
    try {
        return components_.absoluteString();
    } catch (const std::invalid_argument&) {
        return {};
    }
}

} // namespace velmora
