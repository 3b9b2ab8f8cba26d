/*
 * Sorts a clip's text into a category name by its shape and the content types passed in, or gives
 * no answer when nothing fits. classify trims the text and runs the checks in a fixed order, the
 * first hit deciding, so moving a check changes the result for texts that fit several. Code,
 * message and note checks mostly look at a sample from the start, while the checks for colours,
 * links, addresses and identifiers take the whole trimmed text, as they ask what all of it is. The
 * patterns are shared constants, and the functions pass no other state between them.
 */
#include "app/intelligence/ClipStructuralClassifier.hpp"

#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/GatedPattern.hpp"
#include "platform/foundation/DataDetector.hpp"
#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>

namespace velmora::ClipStructuralClassifier {

namespace {

// Counted in characters through Text::prefix, as is the next limit; the JSON limit below counts
// bytes.
constexpr std::size_t sampleCharacters = 16'384;
constexpr std::size_t codeDetectorCharacters = 5'000;
constexpr std::size_t jsonDocumentBytes = 65'536;

// The minimum must not exceed the shortest possible match, or the gate would turn away texts the
// pattern accepts: the shortest colour, such as #abc, has 4 bytes.
PatternRequirement onlyBytes(std::size_t minimumBytes, std::string_view asciiBytes, bool run) {
    PatternRequirement requirement(minimumBytes);
    requirement.asciiBytes = asciiBytes;
    requirement.asciiRun = run;
    return requirement;
}

// Each pattern is compiled on its first search, and searched only on texts that hold what
// every match of it holds (see PatternRequirement). All are ICU patterns searched anywhere
// in the text; a search that runs out of time says nothing about the text's shape.
const GatedPattern colourPattern{
    R"(^(?:#[0-9A-Fa-f]{3}|#[0-9A-Fa-f]{6}|#[0-9A-Fa-f]{8}|[0-9A-Fa-f]{6}|rgba?\(\s*\d{1,3}\s*,\s*\d{1,3}\s*,\s*\d{1,3}(?:\s*,\s*[0-9.]+\s*)?\)|hsla?\(\s*\d{1,3}\s*,\s*\d{1,3}%\s*,\s*\d{1,3}%(?:\s*,\s*[0-9.]+\s*)?\))$)",
    onlyBytes(4, "#0123456789abcdefABCDEFrgbahsl(),.%", false)};
// Keywords match in upper case only, which keeps ordinary sentences starting with "select" or
// "update" out. The minimum of 10 is the length of "WITH a AS(".
const GatedPattern sqlPattern{
    R"(^(?:SELECT\s+[\s\S]+?\s+FROM\s+[A-Za-z_`"\[]|INSERT\s+INTO\s+[A-Za-z_`"\[]|UPDATE\s+[A-Za-z_`"\[]\S*\s+SET\s+|DELETE\s+FROM\s+[A-Za-z_`"\[]|CREATE\s+(?:OR\s+REPLACE\s+)?(?:TEMP\s+|TEMPORARY\s+)?(?:TABLE|INDEX|UNIQUE\s+INDEX|VIEW|FUNCTION|TRIGGER)\s+|ALTER\s+TABLE\s+|DROP\s+(?:TABLE|INDEX|VIEW)\s+|WITH\s+[A-Za-z_]\w*\s+AS\s*\())",
    PatternRequirement(10, {{"SELECT", "INSERT", "UPDATE", "DELETE", "CREATE", "ALTER", "DROP", "WITH"}})};
// Ignores case, so it asks for more: a clause keyword must follow the table name. "select id from
// users where" matches, "select one from the menu" does not. The sum is the length of "select a
// from t join", 20 bytes, part by part.
const GatedPattern lowerCaseSelectPattern{
    R"((?i)^select\s+[\s\S]+?\s+from\s+[a-z_][\w.]*\s+(?:where|join|left\s+join|inner\s+join|group\s+by|order\s+by|limit)\b)",
    PatternRequirement(6 + 1 + 1 + 1 + 4 + 1 + 1 + 1 + 4, {}, "select")};
// White space must follow the dollar sign, so "$ ls" is a prompt and "$HOME" or "$5" is not.
const GatedPattern promptLinePattern{ R"(^\$\s+[a-zA-Z0-9_./-]+)",
    PatternRequirement(3, {{"$"}})};
// The tool must be followed by one of its known subcommands: "git status" matches, "git is great"
// does not. "npm" in the requirement also covers pnpm, which contains it.
const GatedPattern developerToolPattern{
    R"(^(?:git\s+(?:status|diff|log|add|commit|push|pull|fetch|checkout|switch|branch|merge|rebase|reset|stash|clone|worktree|cherry-pick|tag|rev-parse|rev-list|show)|docker\s+(?:run|build|compose|ps|exec|logs|pull|push|images|stop|rm)|kubectl\s+(?:get|describe|logs|apply|delete|exec|port-forward|rollout)|npm\s+(?:install|i|run|test|build|start|ci|publish|exec)|(?:pnpm|yarn|bun)\s+(?:install|add|run|test|build|dev)|brew\s+(?:install|upgrade|update|uninstall|info|list|services)|cargo\s+(?:build|test|run|check|clippy|fmt)|gh\s+(?:pr|issue|run|repo|release|api|auth)|aws\s+[a-z0-9-]+\s+[a-z0-9-]+)\b)",
    PatternRequirement(5, {{"git", "docker", "kubectl", "npm", "yarn", "bun", "brew", "cargo", "gh", "aws"}})};
// Many of these names are English words too, so a flag, web address, path, assignment or pipe must
// come next: "find . -name x" matches, "find the keys" does not.
const GatedPattern shellCommandPattern{
    R"(^(?:curl|wget|sudo|ssh|scp|rsync|chmod|chown|export|xcodebuild|swiftc|swift|python3?|pip3?|terraform|jq|tar|grep|rg|find|sed|awk|lsof|kill|pkill|defaults|plutil|codesign|xcrun)\s+(?:-[a-zA-Z-]|https?://|[.~/]|[A-Za-z0-9_]+=|\S+\s+\|\s+))",
    PatternRequirement(4, {{"curl", "wget", "sudo", "ssh", "scp", "rsync", "chmod", "chown", "export", "xcodebuild", "swift", "python", "pip", "terraform", "jq", "tar", "grep", "rg", "find", "sed", "awk", "lsof", "kill", "defaults", "plutil", "codesign", "xcrun"}})};
// Accepts a bare address or a display name followed by one in angle brackets, with nothing after
// it.
const GatedPattern emailAlonePattern{
    R"(^(?:[^<>\n]{1,64}<\s*[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64}\s*>|[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,64})$)",
    PatternRequirement(6, {{"@"}, {"."}})};
// The scheme needs at least two characters, so a single letter before "://" is not taken for one.
const GatedPattern urlWithSchemePattern{ R"(^[a-zA-Z][a-zA-Z0-9+.-]{1,31}://\S+$)",
    PatternRequirement(6, {{"://"}})};
const GatedPattern mailHeaderPattern{ R"(^(?:From|To|Cc|Subject):\s+\S+)",
    PatternRequirement(5, {{"From:", "To:", "Cc:", "Subject:"}})};
const GatedPattern greetingPattern{ R"(^(?:Hi|Hello|Dear|Hey)\s+[A-Z][A-Za-z0-9 .'-]{0,30}[,!\n])",
    PatternRequirement(5, {{"Hi", "Hello", "Dear", "Hey"}})};
// Anchored to the end of what is searched, so the closing name must be the last thing in the
// sample; a message cut off at the sample limit usually loses it.
const GatedPattern signOffPattern{
    R"(\n\s*(?:Best|Best regards|Warm regards|Kind regards|Regards|Sincerely|Thanks|Thank you|Cheers|Warmly),?\s*\n\s*[A-Z][A-Za-z .'-]{1,40}\s*$)",
    PatternRequirement(8, {{"\n"}, {"Best", "Warm", "Kind", "Regards", "Sincerely", "Thank", "Cheers"}})};
const GatedPattern uuidPattern{ R"(^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$)",
    PatternRequirement(36, {{"-"}})};
const GatedPattern issueKeyPattern{ R"(^[A-Z][A-Z0-9]{1,9}-\d{1,7}(?:\s*\([0-9a-fA-F]{7,40}\))?$)",
    PatternRequirement(4, {{"-"}})};
// The last alternative takes 7 to 26 digits, spaces and hyphens that begin and end with a digit.
// Plain numbers, "555-123-4567" and even a date such as "2024-01-15" therefore count as
// identifiers.
const GatedPattern trackingNumberPattern{ R"(^(?:1Z[0-9A-Z]{16}|(?:94|93|92|95)\d{18,20}|#?\d[\d -]{5,24}\d)$)",
    onlyBytes(7, "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ #-", false)};
const GatedPattern hexStringPattern{ R"(^[0-9a-fA-F]{7,64}$)",
    onlyBytes(7, "0123456789abcdefABCDEF", true)};
// The multi-line flag lets a checklist item on any line match, not just on the first.
const GatedPattern checklistPattern{ R"((?m)^\s*[-*]\s+\[[ xX]\]\s+\S+)",
    PatternRequirement(7, {{"["}, {"]"}})};
const GatedPattern commitSummaryPattern{
    R"(^(?:feat|fix|chore|docs|refactor|test|perf|ci|build|style|revert)(?:\([A-Za-z0-9_./-]+\))?!?: \S+)",
    PatternRequirement(5, {{": "}, {"feat", "fix", "chore", "docs", "refactor", "test", "perf", "ci", "build", "style", "revert"}})};

// Every pattern, for the tests.
const GatedPattern* const allPatterns[] = {
    &colourPattern,
    &sqlPattern,
    &lowerCaseSelectPattern,
    &promptLinePattern,
    &developerToolPattern,
    &shellCommandPattern,
    &emailAlonePattern,
    &urlWithSchemePattern,
    &mailHeaderPattern,
    &greetingPattern,
    &signOffPattern,
    &uuidPattern,
    &issueKeyPattern,
    &trackingNumberPattern,
    &hexStringPattern,
    &checklistPattern,
    &commitSummaryPattern,
};

bool isLineBreak(char32_t c) { return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029; }

bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The lambda takes an unsigned char because std::tolower is undefined for negative values, which
// bytes of non-ASCII text can be where char is signed.
std::string asciiLowercased(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

// More than `count` characters, reading at most `count` + 1 of them.
bool hasMoreCharactersThan(std::string_view text, std::size_t count) {
    // Sizes are in bytes, and the prefix is the shorter one only when characters were cut off.
    return Text::prefix(text, count).size() < text.size();
}

bool containsLineBreak(std::string_view text) { return Text::containsCodePoint(text, [](char32_t c) { return isLineBreak(c); }); }

// Lines split at every line break, the empty ones dropped.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    // The views point into the caller's text, which must outlive them.
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t at = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        if (!isLineBreak(c)) continue;
        // For "a\r\nb" the carriage return ends "a"; at the line feed `at` equals `start`, so no
        // empty line is added. Lines holding only spaces are kept.
        if (at > start) lines.push_back(text.substr(start, at - start));
        start = offset;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The share of the text a match covers, in UTF-16 units.
double coverage(const TextRange& range, std::string_view text) {
    // At least 1, so that an empty text does not divide by zero.
    const double length = static_cast<double>(std::max<std::size_t>(Text::utf16Length(text), 1));
    return static_cast<double>(range.utf16Length) / length;
}

bool matchesCodeOrCommand(std::string_view trimmed, std::string_view sample, const ClipboardContentTypeSet& contentTypes) {
    if (contentTypes.contains(ClipboardContentType::code)) return true;
    if (ContentClassifier::isCode(Text::prefix(sample, codeDetectorCharacters))) return true;
    // Takes the whole text, because a document cut at the sample limit would no longer parse.
    if (isJSONDocument(trimmed)) return true;
    if (isSQLStatement(sample) || isShellCommand(sample)) return true;
    if (startsWith(sample, "diff --git ") || startsWith(sample, "<?xml ")) return true;
    // Long enough for both HTML openings, so only the start of the sample is lowercased.
    const std::string head = asciiLowercased(Text::prefix(sample, 32));
    if (startsWith(head, "<!doctype html") || startsWith(head, "<html")) return true;
    if (startsWith(sample, "--- a/")) {
        std::size_t offset = 0;
        while (offset < sample.size()) {
            const char32_t c = Text::nextCodePoint(sample, offset);
            // nextCodePoint has already moved the offset past the break, so the rest begins with
            // the next line. After "\r\n" the test succeeds at the line feed.
            if (isLineBreak(c) && startsWith(sample.substr(offset), "+++ b/")) return true;
        }
    }
    return false;
}

std::optional<std::string> classifyStandaloneLinkOrEmail(std::string_view trimmed,
                                                         const ClipboardContentTypeSet& contentTypes) {
    if (emailAlonePattern.finds(trimmed)) return "Emails & Messages";
    if (Text::containsCodePoint(trimmed, Text::isWhiteSpaceProperty)) return std::nullopt;
    const std::string lower = asciiLowercased(trimmed);
    if (startsWith(lower, "mailto:")) return "Emails & Messages";
    if (startsWith(lower, "tel:")) return "Numbers & IDs";
    // Content types count only now that the text is known to hold no white space; a paragraph
    // tagged as a link does not get this far.
    if (contentTypes.contains(ClipboardContentType::url) || contentTypes.contains(ClipboardContentType::webLink)) {
        return "Links";
    }
    if (startsWith(trimmed, "http://") || startsWith(trimmed, "https://")) return "Links";
    if (urlWithSchemePattern.finds(trimmed)) return "Links";
    const std::optional<DataDetector::Match> link = DataDetector::firstMatch(DataDetector::Kind::link, trimmed);
    // The match has to span every byte, so a link with other text around it is not one standing
    // alone.
    if (!link || link->range.utf8Offset != 0 || link->range.utf8Length != trimmed.size()) return std::nullopt;
    // An address that the email pattern does not cover can still be detected as a mailto link.
    if (link->url && urlScheme(*link->url) == "mailto") return "Emails & Messages";
    return "Links";
}

bool isStructuredEmailMessage(std::string_view sample) {
    const std::vector<std::string_view> lines = nonEmptyLines(sample);
    int headerLines = 0;
    // The header pattern is anchored to the start of its input, hence the search line by line. One
    // "To: Bob" line proves little; two headers among the first 12 non-empty lines are enough.
    for (std::size_t i = 0; i < lines.size() && i < 12; ++i) {
        if (mailHeaderPattern.finds(lines[i])) ++headerLines;
    }
    if (headerLines >= 2) return true;
    return greetingPattern.finds(sample) && signOffPattern.finds(sample);
}

bool isPhysicalAddress(std::string_view text) {
    if (hasMoreCharactersThan(text, 320) || nonEmptyLines(text).size() > 6) return false;
    const std::optional<DataDetector::Match> address = DataDetector::firstMatch(DataDetector::Kind::address, text);
    if (!address) return false;
    const DataDetector::AddressComponents& parts = address->address;
    // A street alone is not enough; a city, postal code or state must come with it.
    if (!parts.street || !(parts.city || parts.zip || parts.state)) return false;
    // An address of 40 units in a text of 80 covers 0.5 and passes; in a text of 100 it covers 0.4
    // and fails.
    return coverage(address->range, text) >= 0.45;
}

bool isHexDigestOrCommitSHA(std::string_view text) {
    if (!hexStringPattern.finds(text)) return false;
    const auto digits = std::count_if(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c) != 0; });
    const auto letters = std::count_if(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
    // Rules out words spelled with hex letters, such as "defaced", and plain numbers. "1a2b3c4"
    // passes with 4 digits and 3 letters.
    if (digits < 2 || letters < 1) return false;
    const std::size_t length = text.size(); // the pattern admits ASCII only
    // Apart from short forms of 7 to 12 digits, only the exact lengths 32, 40 and 64 pass; 20 hex
    // digits do not.
    return (length >= 7 && length <= 12) || length == 32 || length == 40 || length == 64;
}

bool isIdentifierOrPhoneNumber(std::string_view text) {
    if (hasMoreCharactersThan(text, 128) || containsLineBreak(text)) return false;
    if (uuidPattern.finds(text) || issueKeyPattern.finds(text) || trackingNumberPattern.finds(text) ||
        isHexDigestOrCommitSHA(text)) {
        return true;
    }
    std::size_t numbers = 0;
    for (char32_t c : Text::codePoints(text)) {
        if (Text::hasNumericType(c)) ++numbers;
    }
    // Checked before the detector runs, so texts with too few or too many digits never reach it.
    if (numbers < 7 || numbers > 15) return false;
    const std::optional<DataDetector::Match> phone = DataDetector::firstMatch(DataDetector::Kind::phoneNumber, text);
    // If the detector matches the 17 units of "+1 (555) 123-4567", the number alone covers 1.0;
    // with "Call " before it, 17 of 22 is about 0.77 and fails.
    return phone && coverage(phone->range, text) >= 0.85;
}

bool isDeterministicNote(std::string_view sample) {
    return checklistPattern.finds(sample) || commitSummaryPattern.finds(sample);
}

} // namespace

std::optional<std::string> classify(std::string_view text, const ClipboardContentTypeSet& contentTypes) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    // Comes first because shapes overlap: "#12345678" also fits the tracking number pattern, but
    // is answered here as a colour.
    if (colourPattern.finds(trimmed)) return "Other";
    const std::string sample = Text::prefix(trimmed, sampleCharacters);
    // Ahead of the link and message checks, so a command or JSON document that contains a link or
    // an address stays code.
    if (matchesCodeOrCommand(trimmed, sample, contentTypes)) return "Code";
    if (std::optional<std::string> linkOrEmail = classifyStandaloneLinkOrEmail(trimmed, contentTypes)) return linkOrEmail;
    if (isStructuredEmailMessage(sample)) return "Emails & Messages";
    if (isPhysicalAddress(trimmed)) return "Addresses";
    if (isIdentifierOrPhoneNumber(trimmed)) return "Numbers & IDs";
    if (isDeterministicNote(sample)) return "Notes";
    return std::nullopt;
}

bool isJSONDocument(std::string_view text) {
    if (text.size() > jsonDocumentBytes || text.size() < 2) return false;
    const bool braced = text.front() == '{' && text.back() == '}';
    const bool bracketed = text.front() == '[' && text.back() == ']';
    // A bare number or quoted string is valid JSON too, but is not treated as a document. The text
    // must arrive trimmed, as the first and last bytes decide.
    if (!braced && !bracketed) return false;
    // Only validates: accept returns false on malformed input instead of throwing, and builds no
    // document.
    return nlohmann::json::accept(text);
}

bool isShellCommand(std::string_view text) {
    const std::size_t lineFeed = text.find('\n');
    // Only the first line is judged. Without a line feed, find gives npos and substr takes the
    // whole text.
    const std::string line = Text::trimmingSpaces(text.substr(0, lineFeed));
    if (startsWith(line, "#!/")) return true;
    return promptLinePattern.finds(line) || developerToolPattern.finds(line) || shellCommandPattern.finds(line);
}

bool isSQLStatement(std::string_view text) { return sqlPattern.finds(text) || lowerCaseSelectPattern.finds(text); }

// Counts only what allPatterns lists, so a new pattern has to be added there to be reached by
// these functions.
std::size_t _test_patternCount() { return std::size(allPatterns); }

// The index follows the order of allPatterns and must be below _test_patternCount(), here and in
// the next function; it is not checked.
bool _test_patternAdmits(std::size_t index, std::string_view text) { return allPatterns[index]->holds().admits(text); }

bool _test_patternFinds(std::size_t index, std::string_view text) { return allPatterns[index]->searches(text); }

} // namespace velmora::ClipStructuralClassifier
