/*
 * Runs a reply through expat and turns the text of its href elements into absolute addresses. A
 * start tag opens the buffer, character data fills it, and the end tag resolves it against the
 * base URL and stores the result. hrefs() owns the parser and the delegate for one call, so calls
 * share no state. resolve() can be used alone: it picks the parts to take from the reference and
 * the base, merges the paths and removes dot segments.
 */
#include "app/sync/webdav/WebDAVMultistatusParser.hpp"

#include "platform/foundation/UrlComponents.hpp"

#include <expat.h>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

// Lowers ASCII letters by hand, so the locale plays no part. "D:HREF" matches, "hrefs" does not.
bool multistatusIsHrefName(const XML_Char* name) {
    std::string lowered(name);
    for (char& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return lowered.size() >= 4 && lowered.compare(lowered.size() - 4, 4, "href") == 0;
}

// Returns a view into the caller's text, which must outlive it; nothing but white space gives an
// empty view.
std::string_view multistatusTrimmed(std::string_view text) {
    auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// The parser delegate: base URL, collected addresses, capturing flag, buffer.
struct HrefParser {
    // Borrowed from the unique_ptr in hrefs(), for onDoctype to stop the parser.
    XML_Parser parser = nullptr;
    std::string baseURL;
    std::vector<std::string> collected;
    bool capturing = false;
    bool inCDATA = false;
    std::string buffer;

    static void onStart(void* user, const XML_Char* name, const XML_Char**) {
        auto* self = static_cast<HrefParser*>(user);
        if (!multistatusIsHrefName(name)) return;
        self->capturing = true;
        self->buffer.clear();
    }
    static void onEnd(void* user, const XML_Char* name) {
        auto* self = static_cast<HrefParser*>(user);
        if (!multistatusIsHrefName(name)) return;
        self->capturing = false;
        const auto resolved = WebDAVMultistatusParser::resolve(self->baseURL, multistatusTrimmed(self->buffer));
        if (resolved) self->collected.push_back(*resolved);
    }
    static void onCharacters(void* user, const XML_Char* text, int length) {
        auto* self = static_cast<HrefParser*>(user);
        // Expat may deliver one element's text in several pieces, so each is appended. The text
        // has no terminator, so the length must be used.
        if (self->capturing && !self->inCDATA) self->buffer.append(text, static_cast<std::size_t>(length));
    }
    static void onCDATAStart(void* user) { static_cast<HrefParser*>(user)->inCDATA = true; }
    static void onCDATAEnd(void* user) { static_cast<HrefParser*>(user)->inCDATA = false; }
    static void onDoctype(void* user, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        // XML_FALSE makes the stop final: XML_Parse reports an error and the loop in hrefs() ends.
        // A doctype stands before the root element, so the list is then empty.
        XML_StopParser(static_cast<HrefParser*>(user)->parser, XML_FALSE);
    }
};

// XML_Parser is itself a pointer type, so the unique_ptr is declared on the struct behind it.
struct MultistatusParserCloser {
    void operator()(XML_ParserStruct* parser) const { XML_ParserFree(parser); }
};

// RFC 3986 section 5.2.4.
std::string multistatusRemoveDotSegments(std::string_view input) {
    // Moves segments from input to output. "/a/b/../c" first puts out "/a/b"; the "/../" then
    // takes "/b" away again and "/c" follows, giving "/a/c".
    std::string output;
    while (!input.empty()) {
        if (input.starts_with("../")) {
            input.remove_prefix(3);
        } else if (input.starts_with("./")) {
            input.remove_prefix(2);
        } else if (input.starts_with("/./")) {
            input.remove_prefix(2);
        } else if (input == "/.") {
            input = "/";
        } else if (input.starts_with("/../") || input == "/..") {
            // Size 3 means exactly "/..", which leaves "/" so that "/a/.." ends as "/". With no
            // segment left to remove, the erase does nothing: "/../a" gives "/a".
            input = input.size() == 3 ? std::string_view("/") : input.substr(3);
            const auto slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        } else if (input == "." || input == "..") {
            input = {};
        } else {
            // A leading slash belongs to its segment, so the search starts after it. At least one
            // character moves each time, so the loop ends.
            const std::size_t start = input.front() == '/' ? 1 : 0;
            const std::size_t next = input.find('/', start);
            const std::size_t length = next == std::string_view::npos ? input.size() : next;
            output.append(input.substr(0, length));
            input.remove_prefix(length);
        }
    }
    return output;
}

std::string multistatusMergePaths(const UrlComponents& base, const std::string& referencePath) {
    // The reference replaces what follows the base's last slash: "/dav/x" with "y" gives "/dav/y".
    if (base.host && base.path.empty()) return "/" + referencePath;
    const auto slash = base.path.rfind('/');
    if (slash == std::string::npos) return referencePath;
    return base.path.substr(0, slash + 1) + referencePath;
}

} // namespace

std::optional<std::string> WebDAVMultistatusParser::resolve(const std::string& baseURL, std::string_view reference) {
    const auto base = UrlComponents::parse(baseURL);
    const auto ref = UrlComponents::parse(reference);
    if (!base || !base->scheme || !ref) return std::nullopt;
    UrlComponents target;
    if (ref->scheme) {
        target = *ref;
        target.path = multistatusRemoveDotSegments(ref->path);
    } else {
        target.scheme = base->scheme;
        if (ref->host) {
            target.user = ref->user;
            target.password = ref->password;
            target.host = ref->host;
            target.port = ref->port;
            target.path = multistatusRemoveDotSegments(ref->path);
            target.query = ref->query;
        } else {
            target.user = base->user;
            target.password = base->password;
            target.host = base->host;
            target.port = base->port;
            if (ref->path.empty()) {
                target.path = base->path;
                target.query = ref->query ? ref->query : base->query;
            } else {
                target.path = ref->path.front() == '/'
                                  ? multistatusRemoveDotSegments(ref->path)
                                  : multistatusRemoveDotSegments(multistatusMergePaths(*base, ref->path));
                target.query = ref->query;
            }
        }
    }
    target.fragment = ref->fragment;
    // onEnd calls this from inside expat's C code, which an exception should not cross. An address
    // that cannot be written out becomes an empty result, and the remaining hrefs are still read.
    try {
        return target.absoluteString();
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

std::vector<std::string> WebDAVMultistatusParser::hrefs(std::string_view body, const std::string& baseURL) {
    std::unique_ptr<XML_ParserStruct, MultistatusParserCloser> parser(XML_ParserCreate(nullptr));
    if (!parser) return {};
    HrefParser delegate;
    delegate.parser = parser.get();
    delegate.baseURL = baseURL;
    // The handlers are static functions and reach their state through this pointer, so the
    // delegate must live until the last XML_Parse call.
    XML_SetUserData(parser.get(), &delegate);
    XML_SetElementHandler(parser.get(), &HrefParser::onStart, &HrefParser::onEnd);
    XML_SetCharacterDataHandler(parser.get(), &HrefParser::onCharacters);
    XML_SetCdataSectionHandler(parser.get(), &HrefParser::onCDATAStart, &HrefParser::onCDATAEnd);
    XML_SetStartDoctypeDeclHandler(parser.get(), &HrefParser::onDoctype);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
    // Fed in slices: a reply larger than an int can say is still read.
    constexpr std::size_t slice = 1 << 20;
    while (true) {
        const std::size_t length = std::min(slice, body.size());
        // A body of 2.5 MiB goes in as 1, 1 and 0.5 MiB, the last marked final. An empty body
        // still makes one final call, which fails and gives an empty list.
        const bool last = length == body.size();
        if (XML_Parse(parser.get(), body.data(), static_cast<int>(length), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            break;
        }
        body.remove_prefix(length);
        if (last) break;
    }
    return std::move(delegate.collected);
}

} // namespace velmora
