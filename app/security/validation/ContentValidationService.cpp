/*
 * Checks copied content and returns a list of issues, with a verdict that fails when one of them
 * is critical. A call first adds up the size, then checks each representation by its type with the
 * help of the ContentValidator, and last, if the settings ask for it, searches the plain text for
 * injection patterns. Short text goes through regular expressions compiled once on first use,
 * longer text through plain keyword searches. Nothing here changes or blocks the content: the
 * caller acts on the result. The blocking preference is kept and published beside this, and the
 * checks do not read it.
 */
#include "app/security/validation/ContentValidationService.hpp"

#include "app/model/json/JsonCoding.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/foundation/UserDefaults.hpp"

#include <array>

namespace velmora {

namespace {

using ServiceSeverity = ValidationIssue::IssueSeverity;
using ServiceIssueType = ValidationIssue::IssueType;

// Markers must be lowercase, since they are compared with lowercased HTML. The leading space in
// the last two asks for the start of an attribute, so "data-onload=" does not match.
constexpr std::array<const char*, 7> serviceActiveContentMarkers{"<script",     "<iframe",   "<object", "<embed",
                                                                 "javascript:", " onerror=", " onload="};

// These three lists serve text too long for the regular expressions and must be lowercase for the
// same reason.
constexpr std::array<const char*, 5> serviceScriptKeywords{"<script", "</script>", "javascript:", "eval(",
                                                           "document.write"};
constexpr std::array<const char*, 5> serviceSqlKeywords{"' or ", "' and ", "union select", "drop table", "insert into"};
constexpr std::array<const char*, 5> serviceCommandKeywords{"rm -rf", "sudo ", "chmod ", "curl -", "wget "};

std::optional<std::string> serviceUtf8(const Bytes& data) {
    std::string text(data.begin(), data.end());
    if (!Text::isValidUtf8(text)) return std::nullopt;
    return text;
}

// The paths of a JSON list of URLs; nothing when the data is not one.
std::optional<std::vector<std::string>> serviceFileURLPaths(const Bytes& data) {
    // One entry that is not a string, does not parse or does not decode gives up the whole list,
    // so the caller never sees part of it.
    Json list;
    try {
        list = Json::parse(data.begin(), data.end());
    } catch (const Json::exception&) {
        return std::nullopt;
    }
    if (!list.is_array()) return std::nullopt;
    std::vector<std::string> paths;
    for (const auto& entry : list) {
        if (!entry.is_string()) return std::nullopt;
        const auto url = UrlComponents::parse(entry.get<std::string>());
        if (!url) return std::nullopt;
        // Decoding lets the validator see the path a program would open: "/a/%2e%2e/b" becomes
        // "/a/../b".
        auto path = UrlComponents::percentDecode(url->path);
        if (!path) return std::nullopt;
        paths.push_back(std::move(*path));
    }
    return paths;
}

} // namespace

bool ValidationResult::hasCriticalIssue() const {
    // An empty list gives false, so content without issues is valid.
    return std::any_of(issues.begin(), issues.end(),
                       [](const ValidationIssue& issue) { return issue.severity == ServiceSeverity::critical; });
}

ContentValidationService::ContentValidationService(UserDefaults& defaults, const ContentValidator& validator)
    : defaults_(defaults), validator_(validator) {
    loadSettings();
}

const ContentValidationService::InjectionPatterns& ContentValidationService::injectionPatterns() const {
    // The patterns are compiled on the first call that needs them. Concurrent first calls wait for
    // that one, and afterwards the object is only read, so the returned reference stays good as
    // long as the service lives.
    std::call_once(injectionPatternsMade_, [this] {
        // The order here must follow the members of InjectionPatterns. The script patterns alone
        // let a dot match line breaks, so a script element spread over several lines is found,
        // while the SQL and command patterns with a dot stay within one line.
        injectionPatterns_ = std::make_unique<const InjectionPatterns>(InjectionPatterns{
            compile({R"(<script[^>]*>.*?</script>)", R"(javascript:\s*[^\s])", R"(data:\s*text/html)",
                     R"(eval\s*\()", R"(document\.(write|cookie))", R"(window\.(location|open))"},
                    true),
            compile({R"(('\s*(or|and)\s+'.*?'|\bunion\s+select\b|insert\s+into\b|drop\s+table\b))",
                     R"((select\s+.*?\s+from\s+|delete\s+from\s+|update\s+.*?\s+set\s+))",
                     R"((--|/\*|\*/|xp_cmdshell))"},
                    false),
            compile({R"(\b(rm\s+-rf|sudo\s+\w+|chmod\s+\d+|curl\s+-|wget\s+))",
                     R"(\b(nc\s+-|ncat\s+|netcat\s+|telnet\s+))", R"((\|\s*bash|\|\s*sh|\|\s*zsh))",
                     R"((\$\(.*?\)|`.*?`|>\s*/dev/))"},
                    false)});
    });
    return *injectionPatterns_;
}

ContentValidationService::PatternList ContentValidationService::compile(std::initializer_list<const char*> patterns,
                                                                        bool dotMatchesLineSeparators) {
    PatternList list;
    for (const char* pattern : patterns) {
        Regex::Options options;
        options.caseInsensitive = true;
        options.dotMatchesLineSeparators = dotMatchesLineSeparators;
        try {
            // The regex is added first: if it throws, its text is not added either, and both lists
            // keep matching indexes, on which anyMatches relies when it logs.
            list.regexes.emplace_back(pattern, options);
            list.patterns.emplace_back(pattern);
        } catch (const RegexError&) {
            // Left out of its list.
        }
    }
    return list;
}

void ContentValidationService::loadSettings() {
    // Without a stored value the member's default stands and nothing is written; a stored one
    // passes through the setter, which saves it again.
    if (defaults_.objectForKey(blockMaliciousContentKey)) {
        setBlockMaliciousContent(defaults_.boolForKey(blockMaliciousContentKey));
    }
}

void ContentValidationService::setBlockMaliciousContent(bool value) {
    blockMaliciousContent_.set(value);
    defaults_.set(blockMaliciousContentKey, DefaultsValue(value));
}

Subscription ContentValidationService::observeBlockMaliciousContent(Executor& deliverOn,
                                                                    std::function<void(const bool&)> callback) {
    return blockMaliciousContent_.subscribe(deliverOn, std::move(callback));
}

// Gathers all findings and does not stop at the first, so an oversized copy is still checked by
// type and pattern. Warnings alone leave the result valid: a copy whose one issue is its size has
// isValid true.
ValidationResult ContentValidationService::validateContent(const ClipboardContent& content, Settings settings) const {
    ValidationResult result;
    if (exceedsSizeLimit(content)) {
        logger_.error("Content exceeds size limit");
        result.issues.push_back({ServiceIssueType::sizeLimit, ServiceSeverity::warning, "Content exceeds maximum size of 100MB"});
    }
    for (const auto& [type, data] : content.content) {
        auto issues = validateDataType(type, data);
        result.issues.insert(result.issues.end(), issues.begin(), issues.end());
    }
    if (settings.checkMaliciousContent) {
        auto issues = detectMaliciousContent(content);
        result.issues.insert(result.issues.end(), issues.begin(), issues.end());
    }
    result.isValid = !result.hasCriticalIssue();
    return result;
}

bool ContentValidationService::exceedsSizeLimit(const ClipboardContent& content) const {
    std::size_t total = 0;
    // The limit is on all representations together, so the same text held as plain text and HTML
    // counts twice. A total exactly at the limit passes.
    for (const auto& [type, data] : content.content) total += data.size();
    return total > maxContentSize;
}

std::vector<ValidationIssue> ContentValidationService::validateDataType(const UniformType& type,
                                                                        const Bytes& data) const {
    std::vector<ValidationIssue> issues;
    // A type with no branch below yields no issues.
    if (type == UniformType::image) {
        if (!validator_.validateImageData(data)) {
            issues.push_back(
                {ServiceIssueType::invalidFormat, ServiceSeverity::warning, "Invalid or potentially malicious image data"});
        }
    } else if (type == UniformType::html) {
        const auto html = serviceUtf8(data);
        if (!html) return issues;
        const auto lowered = Text::lowercased(*html);
        for (const char* marker : serviceActiveContentMarkers) {
            if (lowered.find(marker) == std::string::npos) continue;
            issues.push_back({ServiceIssueType::maliciousContent, ServiceSeverity::critical,
                              "HTML contains an active-content construct (" + Text::trimmingSpaces(marker) + ")"});
            // One marker is enough for a critical issue, so the message names the first match in
            // list order, not the first in the document.
            break;
        }
    } else if (type == UniformType::rtf) {
        // The sanitizer serves as a test here: an empty result means a warning, and sanitized data
        // is not kept.
        if (!validator_.sanitizeRTF(data)) {
            issues.push_back(
                {ServiceIssueType::invalidFormat, ServiceSeverity::warning, "RTF contains potentially dangerous elements"});
        }
    } else if (type == UniformType::fileURL) {
        const auto paths = serviceFileURLPaths(data);
        if (!paths) return issues;
        // Each rejected path gets its own issue, so two bad files in one copy are both reported.
        for (const auto& path : *paths) {
            if (!validator_.validateFilePath(path)) {
                issues.push_back(
                    {ServiceIssueType::invalidPath, ServiceSeverity::critical, "Invalid or dangerous file path: " + path});
            }
        }
    } else if (type == UniformType::plainText) {
        const auto text = serviceUtf8(data);
        if (!text) return issues;
        if (!validator_.validateTextContent(*text)) {
            issues.push_back({ServiceIssueType::invalidContent, ServiceSeverity::warning, "Text content validation failed"});
        }
    }
    return issues;
}

bool ContentValidationService::anyMatches(const PatternList& list, std::string_view text) const {
    for (std::size_t i = 0; i < list.regexes.size(); ++i) {
        try {
            // The first match ends the search; later patterns in the list are not tried.
            if (list.regexes[i].firstMatch(text)) return true;
        } catch (const RegexError&) {
            // A pattern that could not finish is not read as "no match".
            logger_.error("Injection pattern could not finish matching: {}", {pub(list.patterns[i])});
            return true;
        }
    }
    return false;
}

std::vector<ValidationIssue> ContentValidationService::detectMaliciousContent(const ClipboardContent& content) const {
    std::vector<ValidationIssue> issues;
    // Looks at the plain text representation only; HTML is checked by its markers in
    // validateDataType.
    const auto entry = content.content.find(UniformType::plainText);
    if (entry == content.content.end()) return issues;
    const auto text = serviceUtf8(entry->second);
    if (!text) return issues;
    // Injection-shaped text is critical: it flags the copy (see the class comment).
    if (Text::characterCount(*text) <= maxRegexInputLength) {
        const InjectionPatterns& patterns = injectionPatterns();
        if (anyMatches(patterns.script, *text)) {
            issues.push_back(
                {ServiceIssueType::scriptInjection, ServiceSeverity::critical, "Script injection pattern detected"});
        }
        if (anyMatches(patterns.sql, *text)) {
            issues.push_back(
                {ServiceIssueType::sqlInjection, ServiceSeverity::critical, "SQL injection pattern detected"});
        }
        if (anyMatches(patterns.command, *text)) {
            issues.push_back(
                {ServiceIssueType::commandInjection, ServiceSeverity::critical, "Command injection pattern detected"});
        }
        if (containsSuspiciousPatterns(*text)) {
            issues.push_back({ServiceIssueType::suspiciousPattern, ServiceSeverity::warning, "Suspicious patterns detected"});
        }
    } else if (performBasicMaliciousCheck(*text)) {
        issues.push_back(
            {ServiceIssueType::maliciousContent, ServiceSeverity::critical, "Potentially malicious content detected"});
    }
    return issues;
}

bool ContentValidationService::performBasicMaliciousCheck(std::string_view text) const {
    const auto lowered = Text::lowercased(text);
    // Returns the first keyword in list order, not the earliest in the text, or nullptr when there
    // is none. It is generic so that arrays of different sizes can be passed.
    const auto first = [&lowered](const auto& keywords) -> const char* {
        for (const char* keyword : keywords) {
            if (lowered.find(keyword) != std::string::npos) return keyword;
        }
        return nullptr;
    };
    if (const char* keyword = first(serviceScriptKeywords)) {
        logger_.error("Script injection keyword: {}", {pub(std::string(keyword))});
        return true;
    }
    if (const char* keyword = first(serviceSqlKeywords)) {
        logger_.error("SQL injection keyword: {}", {pub(std::string(keyword))});
        return true;
    }
    if (const char* keyword = first(serviceCommandKeywords)) {
        logger_.error("Command injection keyword: {}", {pub(std::string(keyword))});
        return true;
    }
    return false;
}

bool ContentValidationService::containsSuspiciousPatterns(std::string_view text) {
    if (text.find("../") != std::string_view::npos) return true;
    if (text.find("..\\") != std::string_view::npos) return true;
    for (const char c : text) {
        // Where char is signed, UTF-8 bytes from 0x80 up are negative and would pass as control
        // characters without this cast. Tab, LF, VT, FF and CR are allowed; other bytes below 0x20
        // are suspicious.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 && !(byte >= 0x09 && byte <= 0x0D)) return true;
    }
    // Lines of the platform's newline set: LF, VT, FF, CR, NEL, LS, PS.
    std::size_t lineStart = 0;
    // nextCodePoint moves offset past the character read, so "at" marks where that character began
    // and offset where the next begins.
    std::size_t offset = 0;
    while (offset < text.size()) {
        const auto at = offset;
        const auto c = Text::nextCodePoint(text, offset);
        const bool newline = (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
        // Goes on to the measuring step at a newline or at the end of the text, so a last line
        // without a newline is measured too. In "ab\ncd" the newline at 2 closes "ab", and the end
        // at 5 closes "cd".
        if (!newline && offset < text.size()) continue;
        // A newline is not counted in its line, but a final ordinary character is, hence the two
        // ends.
        const auto end = newline ? at : offset;
        if (Text::characterCount(text.substr(lineStart, end - lineStart)) > maxRegexInputLength) return true;
        lineStart = offset;
    }
    return false;
}

} // namespace velmora
