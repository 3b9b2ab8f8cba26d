/*
 * Checks images, text and file paths against fixed limits and tables of refused patterns, and
 * removes markup from RTF and HTML. The image and path checks run as chains in which the first
 * failed step logs its reason and returns nothing, so later steps may rely on what earlier ones
 * established. Image metadata and plain text meet in the same pattern scan, which counts a search
 * it could not complete as a match. The pattern tables are built on first use and then only read,
 * and an instance holds just a codec pointer and a logger, so calls need no order among
 * themselves.
 */
#include "app/security/validation/ContentValidator.hpp"

#include "app/model/preview/ImageCodec.hpp"
#include "app/security/validation/ImageHeaderProperties.hpp"
#include "app/security/validation/PatternSearch.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/Text.hpp"

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace velmora {

namespace {

// The names are keys that detectImageFormat branches on, so renaming an entry here without
// changing it there would leave its signature matched but mapped to no format.
constexpr std::array<std::pair<const char*, const char*>, 8> validatorImageMagicBytes{{
    {"png", "\x89PNG\r\n\x1A\n"},
    {"jpeg", "\xFF\xD8\xFF"},
    {"gif87", "GIF87a"},
    {"gif89", "GIF89a"},
    {"tiff_le", "II*"}, // followed by 00, compared below with its length
    {"tiff_be", "MM"},  // followed by 00 2A
    {"bmp", "BM"},
    {"webp", "RIFF"},
}};

bool validatorStartsWith(const Bytes& data, std::string_view signature) {
    // The size test has to come first, because std::equal reads as many bytes from data as the
    // signature has. The cast matters where char is signed: the first PNG byte 0x89 would be -119
    // there and would never equal the unsigned 137 in data.
    return data.size() >= signature.size() &&
           std::equal(signature.begin(), signature.end(), data.begin(),
                      [](char a, std::uint8_t b) { return static_cast<std::uint8_t>(a) == b; });
}

// Returns a view into data, so it is usable only while data lives. The caller must make sure that
// from + length lies within data; nothing is checked here.
std::string_view validatorAscii(const Bytes& data, std::size_t from, std::size_t length) {
    for (std::size_t i = from; i < from + length; ++i) {
        // One byte outside ASCII gives an empty view, which equals none of the four-letter tags it
        // is compared with.
        if (data[i] >= 0x80) return {};
    }
    return {reinterpret_cast<const char*>(data.data()) + from, length};
}

// The malicious-text patterns, each with the literal its every match begins
// with and the shape of the rest (see PatternSearch): a match is tried only
// where both fit, so even a text of ten million characters is searched within
// the per-match time limit, and ordinary text almost never reaches the engine.
const std::vector<PatternSearch>& validatorMaliciousPatterns() {
    using Step = PatternSearch::Step;
    using Kind = Step::Kind;
    const auto lit = [](const char* text) { return Step{Kind::literal, text, 0}; };
    // The number is the least run of whitespace, so spaces(0) mirrors \s* and spaces(1) mirrors
    // \s+. Each shape has to agree with its regex, since a shape stricter than the pattern would
    // hide real matches.
    const auto spaces = [](std::size_t minimum) { return Step{Kind::spaces, "", minimum}; };
    static const std::vector<PatternSearch> patterns = [&] {
        std::vector<PatternSearch> built;
        const auto add = [&built](const char* pattern, const char* literal, std::vector<Step> shape = {}) {
            built.emplace_back(pattern, literal, true, std::move(shape));
        };
        add(R"(<script[^>]*>)", "<", {lit("script"), Step{Kind::until, ">", 0}});
        // The literal and the shape join up to form the word: "ja" is looked for first, then
        // "vascript" must follow, then optional whitespace and the colon. "javascript :" therefore
        // fits.
        add(R"(javascript\s*:)", "ja", {lit("vascript"), spaces(0), lit(":")});
        // At least one word character must follow "on", so "onclick =" fits with "click" as the
        // word part, while "on=" does not.
        add(R"(on\w+\s*=)", "on", {Step{Kind::wordCharacters, "", 1}, spaces(0), lit("=")});
        add(R"(union\s+select)", "un", {lit("ion"), spaces(1), lit("select")});
        add(R"(drop\s+table)", "drop", {spaces(1), lit("table")});
        add(R"(exec\s*\()", "exec", {spaces(0), lit("(")});
        add(R"(;\s*rm\s+-rf)", ";", {spaces(0), lit("rm"), spaces(1), lit("-rf")});
        add(R"(\|\s*nc\s+)", "|", {spaces(0), lit("nc"), spaces(1)});
        add(R"(&&\s*curl)", "&&", {spaces(0), lit("curl")});
        // No shape is given because the literal already is the whole pattern.
        add(R"(\.\./\.\.)", "../..");
        add(R"(\\\.\.\\\\\.\.")", "\\..");
        return built;
    }();
    // Initialising a local static is thread-safe, so concurrent first calls build the list once
    // and then share it read-only.
    return patterns;
}

// The \pict entry spans everything from \pict up to \macpict, while the other entries match the
// control words alone. sanitizeRTF applies them in this order.
const std::vector<PatternSearch>& validatorRtfRemovals() {
    static const std::vector<PatternSearch> patterns = [] {
        const std::array<std::pair<const char*, const char*>, 5> table{{
            {R"(\\object)", "\\object"},
            {R"(\\objemb)", "\\objemb"},
            {R"(\\pict.*\\macpict)", "\\pict"},
            {R"(\\\*\\datastore)", "\\*\\datastore"},
            {R"(\\\*\\template)", "\\*\\template"},
        }};
        std::vector<PatternSearch> built;
        for (const auto& [pattern, literal] : table) built.emplace_back(pattern, literal, false);
        return built;
    }();
    return patterns;
}

// Traversal written in some encoding: refused wherever it appears in a path.
constexpr std::array<const char*, 12> validatorEncodedTraversalTokens{
    "%2e%2e",          "%2e%2e%2f", "%2e%2e%5c", "..%2f", "..%5c", "%252e%252e",
    "%252e%252e%252f", "..;",       "..*;",      "..%00", "..%0a", "..%0d"};

// The parent-directory component: ".." standing alone between separators.
// Two dots inside a name ("report..txt", "v1..2") are not a traversal.
std::optional<std::string> validatorParentComponent(std::string_view path) {
    // Both slash and backslash separate components. In "/a/../b" the components are "", "a" and
    // "..", and the third yields "../". The loop condition admits start == size so that a path
    // ending in a separator finishes on an empty component.
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto end = path.find_first_of("/\\", start);
        const auto component = path.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (component == "..") {
            if (end == std::string_view::npos) return std::string("..");
            return path[end] == '/' ? std::string("../") : std::string("..\\");
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return std::nullopt;
}

// Supplies wording for the log line only. validateFilePath calls it after ruling out regular files
// and directories, which is why neither has a name here.
const char* validatorFileTypeName(mode_t mode) {
    if (S_ISLNK(mode)) return "symbolic link";
    if (S_ISSOCK(mode)) return "socket";
    if (S_ISCHR(mode)) return "character device";
    if (S_ISBLK(mode)) return "block device";
    if (S_ISFIFO(mode)) return "named pipe";
    return "unknown";
}

// Lowercase and without the dot, which is the form validateFilePath gives an extension before
// comparing.
constexpr std::array<const char*, 10> validatorBlockedExtensions{"exe", "app", "dmg", "pkg", "deb",
                                                                 "rpm", "bat", "cmd", "sh",  "ps1"};

// Each entry must end in a slash. validateFilePath uses it whole to match what lies below and
// drops the last character to match the folder itself, so "/etcetera" matches neither form.
// "/private/etc/" is listed because on macOS /etc is a link to it.
constexpr std::array<const char*, 5> validatorRestrictedPrefixes{"/etc/", "/sys/", "/proc/", "/dev/", "/private/etc/"};

} // namespace

// The codec is kept as a bare pointer and not owned, so it must outlive the validator. Null is
// allowed and makes validateImageData refuse its input.
ContentValidator::ContentValidator(const ImageCodec* codec) : codec_(codec) {}

ContentValidator& ContentValidator::shared(const ImageCodec* codec) {
    static ContentValidator instance(codec);
    return instance;
}

// --- images -------------------------------------------------------------------------------------------

std::optional<ImageFormat> ContentValidator::detectImageFormat(const Bytes& data) {
    // Twelve bytes is the furthest any check below reads, namely offsets 8 to 11 for "WEBP" and
    // the ftyp brand. This guard is what meets the range precondition of validatorAscii.
    if (data.size() < 12) return std::nullopt;
    for (const auto& [name, signature] : validatorImageMagicBytes) {
        const std::string_view key(name);
        std::string_view bytes(signature);
        // A zero byte ends a C string, so the table cannot carry the full TIFF signatures. These
        // views replace the table text and state their length of 4 so that the zero is compared
        // too.
        if (key == "tiff_le") bytes = std::string_view("II*\0", 4);
        if (key == "tiff_be") bytes = std::string_view("MM\0*", 4);
        if (!validatorStartsWith(data, bytes)) continue;
        if (key == "png") return ImageFormat::png;
        if (key == "jpeg") return ImageFormat::jpeg;
        if (key == "gif87" || key == "gif89") return ImageFormat::gif;
        if (key == "webp") {
            // RIFF is a container shared with formats such as WAV, so the form type at offset 8
            // decides. Any other form type moves on to the remaining checks.
            if (validatorAscii(data, 8, 4) == "WEBP") return ImageFormat::webp;
            continue;
        }
        if (key == "tiff_le" || key == "tiff_be") return ImageFormat::tiff;
        if (key == "bmp") return ImageFormat::bmp;
    }
    // HEIC has no signature at offset 0. Its file type box puts "ftyp" at offset 4 and the major
    // brand at offset 8; other brands, such as those of MP4 video, end as an unknown format.
    if (validatorAscii(data, 4, 4) == "ftyp") {
        const auto brand = validatorAscii(data, 8, 4);
        if (brand == "heic" || brand == "heix") return ImageFormat::heic;
    }
    return std::nullopt;
}

// Goes from the cheapest check to the dearest: byte count, signature, header reading, dimensions,
// then the metadata scan. The limits are inclusive, so exactly 104,857,600 bytes passes this first
// test.
std::optional<ValidatedImageData> ContentValidator::validateImageData(const Bytes& data) const {
    if (data.size() > maxImageSize) {
        logger_.error("Image exceeds size limit: {} bytes", {pub(data.size())});
        return std::nullopt;
    }
    const auto format = detectImageFormat(data);
    if (!format) {
        logger_.error("Unknown or invalid image format");
        return std::nullopt;
    }
    // With a null codec size stays empty, the properties are not read, and the image is refused
    // below. Both values must be present before the later lines dereference them.
    const auto size = codec_ ? codec_->pixelSize(data) : std::nullopt;
    const auto properties = size ? ImageHeaderProperties::read(data, *format) : std::nullopt;
    if (!size || !properties) {
        logger_.error("Failed to create image source or read properties");
        return std::nullopt;
    }
    // Zero and negative sizes are refused as well as large ones: 1 and 10,000 pass, 0 and 10,001
    // do not. Width and height are tested separately, with no limit on their product.
    const auto inRange = [](int value) { return value >= 1 && value <= maxImageDimension; };
    if (!inRange(size->width) || !inRange(size->height)) {
        logger_.error("Invalid image dimensions: {}x{}", {pub(size->width), pub(size->height)});
        return std::nullopt;
    }
    if (containsSuspiciousMetadata(*properties)) {
        logger_.error("Image contains suspicious metadata");
        return std::nullopt;
    }
    return ValidatedImageData{data, *format, size->width, size->height, properties->hasAlpha};
}

// Stops at the first entry that matches. An entry whose search times out counts too, so such an
// image is refused by validateImageData.
bool ContentValidator::containsSuspiciousMetadata(const ImageHeaderProperties& properties) const {
    for (const auto& entry : properties.topLevel) {
        if (containsMaliciousPatterns(entry.text)) return true;
    }
    for (const auto& entry : properties.exif) {
        if (containsMaliciousPatterns(entry.text)) return true;
    }
    return false;
}

// --- texts --------------------------------------------------------------------------------------------

bool ContentValidator::containsMaliciousPatterns(std::string_view text) const {
    // Prepared once per text and handed to every pattern, so the text is not prepared again for
    // each. It must be used with the same text it was built from.
    const PatternSearch::Candidates candidates(text);
    for (const auto& pattern : validatorMaliciousPatterns()) {
        const auto outcome = pattern.findFirst(text, candidates);
        switch (outcome) {
        case PatternSearch::Outcome::noMatch:
            continue;
        case PatternSearch::Outcome::match:
            logger_.error("Malicious pattern detected: {}", {pub(pattern.pattern())});
            return true;
        // A pattern that failed to compile has examined nothing. Answering true keeps callers from
        // accepting text that was not fully scanned.
        case PatternSearch::Outcome::invalidPattern:
            logger_.error("Invalid regex pattern: {}, error: {}",
                          {pub(pattern.pattern()), pub(pattern.compileError())});
            return true;
        // A search cut short by the time limit leaves part of the text unexamined, so it is
        // treated like a match for the same reason.
        case PatternSearch::Outcome::timedOut:
            logger_.error("Regex pattern ran out of time: {}", {pub(pattern.pattern())});
            return true;
        }
    }
    return false;
}

// The limit counts characters, not bytes, so text with multi-byte characters may hold more than
// 10,485,760 bytes. Counting comes first so that overlong text is refused before any pattern runs;
// the count is then returned as the length.
std::optional<ValidatedText> ContentValidator::validateTextContent(std::string_view text) const {
    const auto length = Text::characterCount(text);
    if (length > maxTextLength) {
        logger_.error("Text exceeds maximum length: {}", {pub(length)});
        return std::nullopt;
    }
    if (containsMaliciousPatterns(text)) {
        logger_.error("Text contains malicious patterns");
        return std::nullopt;
    }
    return ValidatedText{std::string(text), length};
}

// --- paths --------------------------------------------------------------------------------------------

std::string ContentValidator::standardizedPath(std::string_view path) {
    std::string expanded(path);
    // Only "~" alone or "~/..." is expanded; "~name" stays as written. If no home directory is
    // known the tilde stays too, leaving a relative path that validateFilePath refuses.
    if (path == "~" || path.starts_with("~/")) {
        if (const auto home = ProcessInfo::homeDirectory()) expanded = home->string() + std::string(path.substr(1));
    }
    const bool absolute = expanded.starts_with("/");
    std::vector<std::string> components;
    std::size_t start = 0;
    while (start <= expanded.size()) {
        auto end = expanded.find('/', start);
        if (end == std::string::npos) end = expanded.size();
        const auto component = expanded.substr(start, end - start);
        start = end + 1;
        if (component.empty() || component == ".") continue;
        if (component == ".." && absolute) {
            if (!components.empty()) components.pop_back();
            continue; // the root's parent is the root
        }
        // A relative path keeps the ".." it cannot resolve: "a/../../x" drops "a" at the first
        // "..", keeps the second and becomes "../x". A kept ".." must not be popped by the next
        // one, or "../.." would collapse to the current folder.
        if (component == ".." && !components.empty() && components.back() != "..") {
            components.pop_back();
            continue;
        }
        components.push_back(component);
    }
    // Everything may cancel out: "/a/.." becomes "/", while "a/.." and an empty path become ".".
    if (components.empty()) return absolute ? std::string("/") : std::string(".");
    std::string out;
    for (const auto& component : components) {
        // An absolute path gets a slash before each component, a relative one only between
        // components, so the leading slash survives exactly when the input had it.
        if (absolute || !out.empty()) out += '/';
        out += component;
    }
    return out;
}

// The path as given is searched for traversal before it is standardised, because standardizedPath
// resolves ".." away: "/a/../b" would arrive as a plain "/b". Lowercasing lets "%2E%2E" match the
// lowercase token list.
std::optional<ValidatedPath> ContentValidator::validateFilePath(const std::string& path) const {
    const auto lowered = Text::lowercased(path);
    if (const auto parent = validatorParentComponent(lowered)) {
        logger_.error("Path traversal pattern detected: {} in {}", {pub(*parent), priv(path)});
        return std::nullopt;
    }
    for (const char* token : validatorEncodedTraversalTokens) {
        if (lowered.find(token) != std::string::npos) {
            logger_.error("Path traversal pattern detected: {} in {}", {pub(std::string(token)), priv(path)});
            return std::nullopt;
        }
    }
    const auto normalized = standardizedPath(path);
    // Expanding "~" brings in the home directory's text, which the first search did not see, so
    // the result is searched again.
    if (validatorParentComponent(normalized)) {
        logger_.error("Path traversal attempt detected after normalization: {}", {priv(path)});
        return std::nullopt;
    }
    if (!normalized.starts_with("/")) {
        logger_.error("Relative path not allowed: {}", {priv(path)});
        return std::nullopt;
    }
    for (const std::string_view prefix : validatorRestrictedPrefixes) {
        // The folder itself ("/etc") is as restricted as what lies under it.
        if (normalized.starts_with(prefix) || normalized == prefix.substr(0, prefix.size() - 1)) {
            logger_.error("Access to restricted path denied: {}", {priv(normalized)});
            return std::nullopt;
        }
    }
    struct stat info {};
    // lstat describes a final symbolic link itself instead of its target, so a link fails the file
    // type test below. errno must be read before any other call, logging included, can overwrite
    // it.
    if (::lstat(normalized.c_str(), &info) != 0) {
        // ENOTDIR arises when something in the middle of the path is not a folder, as in
        // "/a/file.txt/x", so it is reported as a missing file as well.
        if (errno == ENOENT || errno == ENOTDIR) {
            logger_.error("File does not exist: {}", {priv(normalized)});
        } else {
            logger_.error("Cannot read file attributes: {}", {priv(normalized)});
        }
        return std::nullopt;
    }
    // For a directory this is the size of the directory entry itself, not the total of its
    // contents.
    const std::int64_t size = info.st_size;
    if (size > maxFileSize) {
        logger_.error("File exceeds size limit: {} bytes", {pub(size)});
        return std::nullopt;
    }
    if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode)) {
        logger_.error("Invalid file type: {}", {pub(std::string(validatorFileTypeName(info.st_mode)))});
        return std::nullopt;
    }
    std::string extension;
    const auto name = normalized.substr(normalized.rfind('/') + 1);
    // The dot must be neither first nor last: ".profile" and "notes." have no extension, and
    // "a.tar.gz" has "gz". For the root folder the name is empty and so is the extension.
    if (const auto dot = name.rfind('.'); dot != std::string::npos && dot > 0 && dot + 1 < name.size()) {
        extension = Text::lowercased(name.substr(dot + 1));
    }
    // Directories are tested as well as files, which matters for "app", since macOS application
    // bundles are directories. An empty extension is not in the list and passes.
    if (std::find(validatorBlockedExtensions.begin(), validatorBlockedExtensions.end(), extension) !=
        validatorBlockedExtensions.end()) {
        logger_.error("Blocked file extension: {}", {pub(extension)});
        return std::nullopt;
    }
    return ValidatedPath{path, normalized, S_ISDIR(info.st_mode), size, extension};
}

// --- RTF and HTML -------------------------------------------------------------------------------------

std::optional<Bytes> ContentValidator::sanitizeRTF(const Bytes& data) const {
    std::string text(data.begin(), data.end());
    // The patterns work on text, so bytes that are not valid UTF-8 are refused rather than
    // searched.
    if (!Text::isValidUtf8(text)) return std::nullopt;
    for (const auto& removal : validatorRtfRemovals()) {
        // Each removal works on the output of the one before. If one cannot finish, the
        // half-processed text is dropped and nothing is returned, so a caller never receives
        // partly stripped RTF.
        auto removed = removal.removeAll(text);
        if (!removed) {
            logger_.error("RTF pattern could not finish: {}", {pub(removal.pattern())});
            return std::nullopt;
        }
        text = std::move(*removed);
    }
    return Bytes(text.begin(), text.end());
}

// Returns the byte offset just past the closer, the end of the text if the closer never comes, or
// nothing if neither construct starts at position. For "<!--a-->b" at 0 the closer is found at 5
// and the answer is 8.
std::optional<std::size_t> ContentValidator::skipDelimitedConstruct(std::string_view text, std::size_t position) {
    constexpr std::array<std::pair<std::string_view, std::string_view>, 2> constructs{{
        {"<!--", "-->"},
        {"<![CDATA[", "]]>"},
    }};
    for (const auto& [opener, closer] : constructs) {
        if (text.substr(position).starts_with(opener)) {
            // The search starts after the opener so that its own dashes cannot serve as the
            // closer: "<!-->" remains open.
            const auto close = text.find(closer, position + opener.size());
            return close == std::string_view::npos ? text.size() : close + closer.size();
        }
    }
    return std::nullopt;
}

std::string ContentValidator::stripHTMLTags(std::string_view html) const {
    // The walk is by characters; `starts` holds each character's first byte.
    const auto characters = Text::characters(html);
    std::vector<std::size_t> starts;
    starts.reserve(characters.size() + 1);
    for (const auto character : characters) starts.push_back(static_cast<std::size_t>(character.data() - html.data()));
    // The extra entry for the end of the text keeps starts[next] valid when next is
    // characters.size(), and lets indexAtOrAfter map the end offset to that same index.
    starts.push_back(html.size());
    // Turns a byte offset back into a character index. An offset inside a character goes to the
    // next one, so the walk never resumes in the middle of a character.
    const auto indexAtOrAfter = [&starts](std::size_t byte) {
        return static_cast<std::size_t>(std::lower_bound(starts.begin(), starts.end(), byte) - starts.begin());
    };
    std::string lowered(html);
    // Only ASCII letters change, which keeps the byte length. An offset found in lowered therefore
    // also holds in html; full Unicode lowercasing could shift it.
    for (auto& c : lowered) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }

    std::string out;
    out.reserve(html.size());
    bool previousWasSpace = true;
    bool spaceJustAdded = false;
    std::size_t i = 0;
    while (i < characters.size()) {
        const auto character = characters[i];
        if (character == "<") {
            if (const auto after = skipDelimitedConstruct(html, starts[i])) {
                i = indexAtOrAfter(*after);
            } else {
                std::string name;
                std::size_t j = i + 1;
                // Six letters are enough to spell "script", the longer of the two names compared
                // below. In a closing tag the slash is not a letter, so name stays empty and the
                // tag is skipped like an ordinary one.
                while (j < characters.size() && name.size() < 6 && characters[j].size() == 1 &&
                       Text::isAlphabetic(static_cast<unsigned char>(characters[j][0]))) {
                    name += static_cast<char>(std::tolower(static_cast<unsigned char>(characters[j][0])));
                    ++j;
                }
                // Finds the end of the tag while ignoring ">" inside quotes, so <a title="x>y">z
                // leaves only z. If no closing ">" follows, the rest of the text is dropped.
                std::size_t k = i + 1;
                std::string_view quote;
                while (k < characters.size()) {
                    const auto c = characters[k];
                    if (!quote.empty()) {
                        if (c == quote) quote = {};
                    } else if (c == "\"" || c == "'") {
                        quote = c;
                    } else if (c == ">") {
                        break;
                    }
                    ++k;
                }
                std::size_t next = k < characters.size() ? k + 1 : characters.size();
                // The content of these elements is code, not text, so it is skipped along with the
                // tags. The search starts after the opening tag and runs to the ">" of the
                // matching closing tag; without one, the remainder is dropped.
                if (name == "script" || name == "style") {
                    const auto close = lowered.find("</" + name, starts[next]);
                    if (close == std::string::npos) {
                        next = characters.size();
                    } else {
                        const auto gt = html.find('>', close);
                        next = gt == std::string_view::npos ? characters.size() : indexAtOrAfter(gt + 1);
                    }
                }
                i = next;
            }
            // A tag leaves a space so that the words around it do not run together, but only one
            // for a run of tags: "<p>a</p> <p>b" becomes " a b" before the final trim.
            if (!spaceJustAdded) out += ' ';
            spaceJustAdded = true;
            previousWasSpace = true;
            continue;
        }
        const auto first = Text::firstCodePoint(character);
        if (first && Text::isSpaceOrNewline(*first)) {
            // Whitespace runs shrink to one space, and whitespace after a tag adds nothing because
            // the tag has already set previousWasSpace. Starting that flag as true drops
            // whitespace at the very beginning.
            if (!previousWasSpace) {
                out += ' ';
                spaceJustAdded = true;
            }
            previousWasSpace = true;
        } else {
            out += character;
            spaceJustAdded = false;
            previousWasSpace = false;
        }
        ++i;
    }
    return Text::trimmingSpacesAndNewlines(out);
}

} // namespace velmora
