/*
 * Writes the Emergency Kit as plain text and reads an email, a Secret Key and a Recovery Key back
 * out of text or PDF bytes. plainText collects its lines in a KitLines and joins them at the end.
 * Reading goes the other way: extractCredentialsFromPDFData gathers page text and links through
 * the reader, falls back to the raw bytes, and hands text to extractCredentials, which runs three
 * independent searches. The two directions share literal labels, so "Account:" and "RECOVERY KEY"
 * as written by plainText are what the searches look for and must change together.
 */
#include "core/account/keys/EmergencyKitDocument.hpp"

#include "core/account/keys/EmergencyKitWording.hpp"

#include "platform/foundation/DateFormatter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/MissingCollaborators.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/foundation/UrlComponents.hpp"

#include <initializer_list>
#include <mutex>

namespace velmora {

namespace {

constexpr std::string_view kitTitle = "VELMORA EMERGENCY KIT";
// Accepts V1, two groups of six and four groups of five, 40 characters with the hyphens. The class
// leaves out 0, 1, I, O and U, and the word boundaries stop a match inside a longer run of letters
// or digits.
constexpr std::string_view secretKeyPattern =
    "(?i)\\bV1-[2-9A-HJ-NP-TV-Z]{6}-[2-9A-HJ-NP-TV-Z]{6}(?:-[2-9A-HJ-NP-TV-Z]{5}){4}\\b";
// Sixteen groups of four digits make 64. Any white space may part them, line breaks included, so a
// key that a PDF wraps over two lines still matches.
constexpr std::string_view groupedRecoveryKeyPattern = "(?i)\\b[0-9a-f]{4}(?:[\\s]+[0-9a-f]{4}){15}\\b";
constexpr std::string_view unbrokenRecoveryKeyPattern = "(?i)\\b[0-9a-f]{64}\\b";

class KitLines {
public:
    void add(std::string_view line) { lines_.emplace_back(line); }
    void add(std::initializer_list<std::string_view> lines) {
        for (const std::string_view line : lines) add(line);
    }
    // Lines joined by line feeds: the last line has none.
    std::string joined() const {
        std::string text;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (i > 0) text += '\n';
            text += lines_[i];
        }
        return text;
    }

private:
    std::vector<std::string> lines_;
};

// A paragraph cut at spaces into lines of at most 95 characters, as wide as the kit's other lines.
std::vector<std::string> kitWrapped(std::string_view paragraph) {
    constexpr std::size_t width = 95;
    std::vector<std::string> lines;
    std::string current;
    std::size_t at = 0;
    while (at < paragraph.size()) {
        const std::size_t space = paragraph.find(' ', at);
        const std::string_view word =
            paragraph.substr(at, space == std::string_view::npos ? std::string_view::npos : space - at);
        at = space == std::string_view::npos ? paragraph.size() : space + 1;
        if (word.empty()) continue;
        // The 1 is the space that would join the word. With 90 characters held, a word of 4 gives
        // 95 and stays, one of 5 gives 96 and starts a new line. A word longer than the width gets
        // a line of its own and isn't cut.
        if (!current.empty() && current.size() + 1 + word.size() > width) {
            lines.push_back(std::move(current));
            current.clear();
        }
        if (!current.empty()) current += ' ';
        current += word;
    }
    if (!current.empty()) lines.push_back(std::move(current));
    return lines;
}

std::string kitDate(Date date) {
    // The locale and zone are fixed, so the text doesn't depend on the computer's settings. The
    // quoted UTC is a literal, not derived from the zone argument: change both together.
    static const DateFormatter formatter("MMMM d, yyyy 'at' h:mm a 'UTC'", "en_US_POSIX", "UTC");
    return formatter.format(date);
}

std::string trimmedSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t");
    return std::string(text.substr(first, last - first + 1));
}

// Lines split at every new-line character, trimmed of spaces and tabs.
std::vector<std::string> kitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        // CR and LF each end a line, so "a\r\nb" gives "a", an empty line and "b"; kitEmail steps
        // over such empty lines after its heading.
        if (c == U'\n' || c == U'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) {
            lines.push_back(trimmedSpacesAndTabs(current));
            current.clear();
        } else {
            current.append(text, start, offset - start);
        }
    }
    lines.push_back(trimmedSpacesAndTabs(current));
    return lines;
}

// Takes the first address in line order from either of two layouts: "Account:" with the address on
// the same line, or a line "EMAIL ADDRESS" with it below. The presence of '@' is the only check of
// its form, and a rejected candidate lets the scan go on.
std::optional<std::string> kitEmail(std::string_view text) {
    const std::vector<std::string> lines = kitLines(text);
    constexpr std::string_view accountPrefix = "Account:";
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (line.starts_with(accountPrefix)) {
            std::string rest = trimmedSpacesAndTabs(std::string_view(line).substr(accountPrefix.size()));
            if (!rest.empty() && rest != "(unavailable)" && rest.find('@') != std::string::npos) return rest;
        } else if (line == "EMAIL ADDRESS") {
            for (std::size_t j = i + 1; j < lines.size(); ++j) {
                if (lines[j].empty()) continue;
                if (lines[j].find('@') != std::string::npos) return lines[j];
                break;
            }
        }
    }
    return std::nullopt;
}

std::optional<std::string> firstMatchOf(const Regex& regex, std::string_view text) {
    try {
        const std::optional<Regex::Match> match = regex.firstMatch(text);
        if (!match) return std::nullopt;
        const TextRange& range = match->range();
        return std::string(text.substr(range.utf8Offset, range.utf8Length));
    } catch (const std::exception&) {
        // A search over outside input that runs out of time finds nothing.
        return std::nullopt;
    }
}

std::optional<std::string> kitSecretKey(std::string_view text) {
    static const Regex regex(secretKeyPattern);
    std::optional<std::string> found = firstMatchOf(regex, text);
    if (!found) return std::nullopt;
    return Text::uppercased(*found);
}

std::optional<std::string> kitRecoveryKey(std::string_view text) {
    static const Regex grouped(groupedRecoveryKeyPattern);
    static const Regex unbroken(unbrokenRecoveryKeyPattern);
    constexpr std::string_view heading = "RECOVERY KEY";
    const std::size_t headingAt = text.find(heading);
    const std::string_view region =
        headingAt == std::string_view::npos ? text : text.substr(headingAt + heading.size());
    // Grouped digits are tried before unbroken ones, and within each form the text after the
    // heading before the whole text. A grouped key above the heading therefore wins over an
    // unbroken one below it. Without a heading both regions are the same text.
    std::optional<std::string> hit = firstMatchOf(grouped, region);
    if (!hit) hit = firstMatchOf(grouped, text);
    if (!hit) hit = firstMatchOf(unbroken, region);
    if (!hit) hit = firstMatchOf(unbroken, text);
    if (!hit) return std::nullopt;
    std::string digits;
    std::size_t offset = 0;
    while (offset < hit->size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(*hit, offset);
        // Drops the separators the grouped pattern let through, 79 characters with single spaces
        // becoming the 64 digits; an unbroken hit passes with its digits unchanged.
        if (!Text::isWhiteSpaceProperty(c)) digits.append(*hit, start, offset - start);
    }
    return Text::lowercased(digits);
}

// Says once per process that kit PDFs are read as text only.
void reportMissingKitReader() {
    static std::once_flag reported;
    std::call_once(reported, [] {
        MissingCollaborators missing;
        missing.note(false, "PDF reader", "kit files are read as text only");
        missing.report(Logger("EmergencyKitDocument"), "EmergencyKitDocument");
    });
}

// Each byte of Latin 1 is the code point of the same number, so any input converts: 0xE9 becomes
// the two bytes C3 A9, and ASCII labels and keys stay as they are.
std::string latin1ToUtf8(const Bytes& data) {
    std::string text;
    for (const std::uint8_t byte : data) Text::appendCodePoint(text, byte);
    return text;
}

} // namespace

std::string EmergencyKitDocument::grouped(std::string_view text) {
    const std::vector<std::string_view> characters = Text::characters(text);
    std::string result;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        // The space goes before characters 4, 8, 12 and so on, never first or last: "abcdefghi"
        // gives "abcd efgh i", and 64 digits give the sixteen groups that
        // groupedRecoveryKeyPattern finds.
        if (i > 0 && i % 4 == 0) result += ' ';
        result += characters[i];
    }
    return result;
}

std::string EmergencyKitDocument::plainText(std::string_view recoveryKeyHex, std::string_view email, Date generatedAt,
                                            bool hasMasterPassword, const std::optional<std::string>& secretKey,
                                            bool replacesEarlierKit) {
    KitLines kit;
    kit.add(kitTitle);
    kit.add(std::string(kitTitle.size(), '='));
    kit.add("");
    const std::string trimmedEmail = Text::trimmingSpacesAndNewlines(email);
    const std::string emailPhrase = trimmedEmail.empty() ? "your account email" : trimmedEmail;
    kit.add(trimmedEmail.empty() ? std::string("Account: (unavailable)") : "Account: " + trimmedEmail);
    kit.add("Generated: " + kitDate(generatedAt));
    if (replacesEarlierKit) {
        kit.add("");
        for (const std::string& line : kitWrapped(EmergencyKitWording::replacesEarlierKit)) kit.add(line);
    }
    if (secretKey && !secretKey->empty()) kit.add({"", "SECRET KEY", "----------", *secretKey});
    // kitRecoveryKey starts looking after this heading in capitals; the notice above says
    // "Recovery Key" in mixed case and so isn't taken for it.
    kit.add({"", "RECOVERY KEY", "------------"});
    kit.add(grouped(recoveryKeyHex));
    kit.add("");
    if (hasMasterPassword) {
        if (secretKey) {
            const std::string_view heading = EmergencyKitWording::newComputerHeading;
            kit.add({heading, std::string(heading.size(), '-'),
                     "Sign in with your email, the Secret Key above and your master password. A computer you have",
                     "signed in on before asks only for the password.", ""});
        }
        kit.add({"WHAT THIS IS", "------------",
                 "This Recovery Key opens your encrypted Velmora vault if you forget your master password,"});
        // This block is broken by hand and doesn't go through kitWrapped, so a longer phrase from
        // EmergencyKitWording makes this line longer instead of moving words down.
        kit.add("including when " + std::string(EmergencyKitWording::noComputerHasTheKey) +
                ". Velmora never holds this Recovery");
        kit.add(
            {"Key or your master password, so it can't reset your master password or recover your data for you.", ""});
        kit.add({"HOW TO USE IT", "-------------",
                 "1. Open Velmora, enter your account email to sign in, then choose \"Forgot password?\"."});
        kit.add("2. Enter the one-time code sent to " + emailPhrase + ".");
        kit.add({"3. Enter the Recovery Key exactly as printed above (spaces are ignored).",
                 "4. Choose a new master password.", "",
                 "Keep this document somewhere safe and private \u2014 anyone who has both this Recovery Key and",
                 "access to your account email can reset your master password. It will not be shown again."});
    } else {
        // Without a master password the new-computer section is left out even when a Secret Key
        // was printed above.
        kit.add({"WHAT THIS IS", "------------",
                 "Your Velmora account has no master password. Signing in with Apple, GitHub or Google proves",
                 "who you are, but it can't open your encrypted vault on its own. This Recovery Key can, including"});
        kit.add("when " + std::string(EmergencyKitWording::noComputerHasTheKey) + ". Velmora never holds");
        kit.add({"this Recovery Key, so it can't recover your data for you.", ""});
        kit.add({"HOW TO USE IT", "-------------",
                 "1. Open Velmora and sign in with the same Apple, GitHub or Google account you signed up with.",
                 "   (If you signed up with Apple, use a version of Velmora that offers Sign in with Apple.)",
                 "2. When Velmora shows \"Unlock your vault\", enter the Recovery Key exactly as printed above",
                 "   (spaces are ignored).", "",
                 "Keep this document somewhere safe and private \u2014 anyone who has both this Recovery Key and a way",
                 "to sign in to your account can open your vault. It will not be shown again."});
    }
    return kit.joined();
}

EmergencyKitDocument::ExtractedCredentials EmergencyKitDocument::extractCredentials(std::string_view text) {
    // The values fill the struct by position and all three have the same type, so reordering its
    // fields would compile and silently swap them.
    return {kitEmail(text), kitSecretKey(text), kitRecoveryKey(text)};
}

EmergencyKitDocument::ExtractedCredentials EmergencyKitDocument::extractCredentialsFromPDFData(
    const Bytes& data, const EmergencyKitPDFReader* reader) {
    if (reader == nullptr) reportMissingKitReader();
    if (reader != nullptr) {
        const std::optional<std::vector<EmergencyKitPDFReader::Page>> pages = reader->pages(data);
        if (pages && !pages->empty()) {
            std::string joinedText;
            bool firstText = true;
            std::optional<std::string> linkEmail;
            std::optional<std::string> linkKey;
            for (const EmergencyKitPDFReader::Page& page : *pages) {
                if (page.text && !page.text->empty()) {
                    // Keeps the end of one page from running into the start of the next, where
                    // "Account:" must begin a line to be found. Pages without text add no
                    // separator.
                    if (!firstText) joinedText += '\n';
                    joinedText += *page.text;
                    firstText = false;
                }
                for (const std::string& link : page.links) {
                    const std::optional<UrlComponents> url = UrlComponents::parse(link);
                    if (!url || url->lowercasedScheme() != "velmora" || url->normalizedHost() != "add-account")
                        continue;
                    const std::vector<UrlComponents::QueryItem> items = url->queryItems();
                    if (items.empty()) continue;
                    const auto firstValue = [&items](std::string_view name) -> std::string {
                        // The first item with the name decides, even if its value is missing or
                        // blank; a later duplicate isn't looked at.
                        for (const UrlComponents::QueryItem& item : items) {
                            if (item.name == name) return Text::trimmingSpacesAndNewlines(item.value.value_or(""));
                        }
                        return {};
                    };
                    // Each value comes from the first link that has it non-blank, so the two may
                    // stem from different links.
                    if (!linkEmail) {
                        std::string email = firstValue("email");
                        if (!email.empty()) linkEmail = std::move(email);
                    }
                    if (!linkKey) {
                        std::string key = Text::uppercased(firstValue("key"));
                        if (!key.empty()) linkKey = std::move(key);
                    }
                }
            }
            ExtractedCredentials found = extractCredentials(joinedText);
            // What the pages print wins and the links just fill gaps. Here the Recovery Key comes
            // from the page text alone.
            if (!found.email) found.email = linkEmail;
            if (!found.secretKey) found.secretKey = linkKey;
            // One field is enough to stop here; the raw bytes are tried when all three are absent.
            if (found.email || found.secretKey || found.recoveryKeyHex) return found;
        }
    }
    // A view over the caller's bytes without a copy. UTF-8 is tested first because every byte
    // string is valid Latin 1, so the other order would never reach UTF-8 and would garble
    // accented letters.
    const std::string_view raw(reinterpret_cast<const char*>(data.data()), data.size());
    if (Text::isValidUtf8(raw)) return extractCredentials(raw);
    return extractCredentials(latin1ToUtf8(data));
}

} // namespace velmora
