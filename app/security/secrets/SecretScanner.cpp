#include "app/security/secrets/SecretScanner.hpp"

#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Signposts.hpp"
#include "platform/foundation/Text.hpp"

#include <unicode/uchar.h>
#include <unicode/utf16.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

namespace velmora {

namespace {

const Logger& scannerLogger() {
    static const Logger instance("SecretScanner");
    return instance;
}

thread_local SecretScanner::Observer scanObserver;
thread_local SecretScanner::Observer beyondBoundObserver;
thread_local bool referencePath = false;

bool isMainThread() { return static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid(); }

constexpr char foldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The text of one capture group of a match, when the group took part.
std::optional<TextRange> groupRange(const Regex::Match& match, std::optional<int> group) {
    if (group && *group < 0) return std::nullopt;
    const auto index = static_cast<std::size_t>(group.value_or(0));
    if (index >= match.ranges.size()) return std::nullopt;
    return match.ranges[index];
}

SecretRange utf16Range(const TextRange& range) {
    return SecretRange{static_cast<std::int64_t>(range.utf16Location), static_cast<std::int64_t>(range.utf16End())};
}

std::string_view substring(std::string_view text, const TextRange& range) {
    return text.substr(range.utf8Offset, range.utf8Length);
}

// Which of a set of byte strings occur in a text, found in one pass: each place of the
// text is looked up by its first two bytes (a one-byte string by its byte), so most
// places begin none and cost one look-up in a bit table, and only the strings that
// begin there are compared. The text is read through a map of its bytes (to fold
// letter case, say); `Alphabet` bounds the mapped bytes and the strings' bytes.
//
// The strings beginning with each pair that begins any are kept in one array, the
// pairs' runs in the order of the pairs: a pair's run is found by counting the set
// bits before its own. A list for every possible pair would hold Alphabet² lists, most
// of them empty (0.4 MiB for 7-bit text, 1.5 MiB for bytes), for a few hundred strings.
template <std::size_t Alphabet>
class OccurrenceTable {
public:
    // The strings, none empty.
    explicit OccurrenceTable(std::vector<std::string> strings) : strings_(std::move(strings)) {
        std::vector<std::pair<std::size_t, std::uint32_t>> byPair;
        for (std::size_t index = 0; index < strings_.size(); ++index) {
            const std::string& string = strings_[index];
            const auto first = static_cast<unsigned char>(string[0]);
            if (string.size() == 1) {
                singles_[first].push_back(static_cast<std::uint32_t>(index));
                anySingle_ = true;
            } else {
                const std::size_t pair = first * Alphabet + static_cast<unsigned char>(string[1]);
                pairBits_[pair / 64] |= std::uint64_t{1} << (pair % 64);
                byPair.emplace_back(pair, static_cast<std::uint32_t>(index));
            }
        }
        std::stable_sort(byPair.begin(), byPair.end(),
                         [](const auto& left, const auto& right) { return left.first < right.first; });
        std::uint32_t bitsBefore = 0;
        for (std::size_t word = 0; word < pairBits_.size(); ++word) {
            bitsBefore_[word] = bitsBefore;
            bitsBefore += static_cast<std::uint32_t>(std::popcount(pairBits_[word]));
        }
        runStarts_.reserve(bitsBefore + 1);
        pairStrings_.reserve(byPair.size());
        for (std::size_t at = 0; at < byPair.size(); ++at) {
            if (at == 0 || byPair[at].first != byPair[at - 1].first) {
                runStarts_.push_back(static_cast<std::uint32_t>(pairStrings_.size()));
            }
            pairStrings_.push_back(byPair[at].second);
        }
        runStarts_.push_back(static_cast<std::uint32_t>(pairStrings_.size()));
    }

    const std::vector<std::string>& strings() const { return strings_; }

    // Whether each string occurs in `text`, by index: `map` gives each byte's stand-in, below `Alphabet`.
    template <typename Map>
    std::vector<char> occurring(std::string_view text, const Map& map) const {
        std::vector<char> seen(strings_.size(), 0);
        const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
        const std::size_t n = text.size();
        if (anySingle_) {
            for (std::size_t i = 0; i < n; ++i) {
                for (std::uint32_t index : singles_[map(bytes[i])]) seen[index] = 1;
            }
        }
        for (std::size_t i = 0; i + 1 < n; ++i) {
            const std::size_t pair = map(bytes[i]) * Alphabet + map(bytes[i + 1]);
            const std::uint64_t word = pairBits_[pair / 64];
            const std::uint64_t bit = std::uint64_t{1} << (pair % 64);
            if (!(word & bit)) continue;
            const std::size_t run = bitsBefore_[pair / 64] + static_cast<std::size_t>(std::popcount(word & (bit - 1)));
            for (std::uint32_t at = runStarts_[run]; at < runStarts_[run + 1]; ++at) {
                const std::uint32_t index = pairStrings_[at];
                const std::string& string = strings_[index];
                if (seen[index] || i + string.size() > n) continue;
                bool matched = true;
                for (std::size_t k = 2; k < string.size() && matched; ++k) {
                    matched = map(bytes[i + k]) == static_cast<unsigned char>(string[k]);
                }
                if (matched) seen[index] = 1;
            }
        }
        return seen;
    }

private:
    static constexpr std::size_t pairWords = Alphabet * Alphabet / 64;

    std::vector<std::string> strings_;
    std::array<std::uint64_t, pairWords> pairBits_{};
    // The set bits of the words before each word of pairBits_.
    std::array<std::uint32_t, pairWords> bitsBefore_{};
    // The run of each pair that begins a string, in pairStrings_; one more entry ends the last run.
    std::vector<std::uint32_t> runStarts_;
    std::vector<std::uint32_t> pairStrings_;
    std::array<std::vector<std::uint32_t>, Alphabet> singles_;
    bool anySingle_ = false;
};

// The keywords of the table (lower-cased) that occur in a lower-cased text: what
// searching it for each keyword finds.
std::set<std::string> keywordsIn(std::string_view lowered) {
    static const bool anyEmpty = [] {
        for (const auto& keywords : SecretScanner::ruleKeywordsLowercased()) {
            if (std::find(keywords.begin(), keywords.end(), std::string()) != keywords.end()) return true;
        }
        return false;
    }();
    static const OccurrenceTable<256> table = [] {
        std::set<std::string> distinct;
        for (const auto& keywords : SecretScanner::ruleKeywordsLowercased()) {
            for (const std::string& keyword : keywords) {
                if (!keyword.empty()) distinct.insert(keyword);
            }
        }
        return OccurrenceTable<256>(std::vector<std::string>(distinct.begin(), distinct.end()));
    }();
    const std::vector<char> seen = table.occurring(lowered, [](unsigned char byte) { return byte; });
    std::set<std::string> result;
    for (std::size_t index = 0; index < seen.size(); ++index) {
        if (seen[index]) result.insert(table.strings()[index]);
    }
    if (anyEmpty) result.insert(std::string());
    return result;
}

// Whether a rule runs on this text: it has no keywords, or one of them occurs.
bool passesGate(std::size_t ruleIndex, const std::optional<std::set<std::string>>& present,
                const std::optional<std::string>& lowered) {
    const auto& keywords = SecretScanner::ruleKeywordsLowercased()[ruleIndex];
    if (keywords.empty()) return true;
    for (const std::string& keyword : keywords) {
        if (present ? present->contains(keyword) : lowered->find(keyword) != std::string::npos) return true;
    }
    return false;
}

bool isCredentialRule(const SecretRule& rule) {
    using GC = SecretScanner::GenericCredential;
    return rule.pattern.starts_with(GC::assignmentPrefix) || rule.pattern.starts_with(GC::isPhrasePrefix);
}

// ICU's \w: alphabetic, marks, decimal digits, connector punctuation, ZWNJ, ZWJ.
bool isWordCharacter(char32_t c) {
    if (c < 0x80) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    }
    if (c == 0x200C || c == 0x200D || u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
    const auto type = u_charType(static_cast<UChar32>(c));
    return type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK ||
           type == U_DECIMAL_DIGIT_NUMBER || type == U_CONNECTOR_PUNCTUATION;
}

// A character of the name runs the credential rules start in: [\w.-].
bool isNameCharacter(char32_t c) { return c == '.' || c == '-' || isWordCharacter(c); }

} // namespace

// Every credential match starts where a run of name characters starts (its
// look-behind) and holds a credential word inside that run (its lazy [\w.-]*?).
// So a match can start only at the start of a run that holds a credential word.
std::optional<std::vector<std::size_t>> SecretScanner::credentialRunStarts(std::string_view text) {
    std::vector<std::size_t> wordOffsets;
    if (auto ascii = referencePath ? std::nullopt : Candidates::asciiCredentialWords(text)) {
        wordOffsets = std::move(*ascii);
    } else {
        const auto words = SecretScanner::regexCache().regex(SecretScanner::GenericCredential::credentialWords);
        if (!words) return std::nullopt;
        try {
            words->visitMatches(text, [&](const Regex::Match& match) {
                wordOffsets.push_back(match.range().utf8Offset);
                return true;
            });
        } catch (const RegexError&) {
            return std::nullopt;
        }
    }
    std::vector<std::size_t> starts;
    // A forward walk over the text, kept at or before the word being placed.
    std::size_t position = 0;
    std::size_t units = 0;
    std::size_t runStart = 0;
    static const auto asciiName = [] {
        std::array<bool, 128> table{};
        for (char32_t c = 0; c < 128; ++c) table[c] = isNameCharacter(c);
        return table;
    }();
    for (const std::size_t word : wordOffsets) {
        // Plain ASCII bytes first, one unit each: the run start is after the last
        // byte before the word that is not a name character.
        if (position < word && static_cast<unsigned char>(text[position]) < 0x80) {
            std::size_t asciiEnd = position;
            while (asciiEnd < word && static_cast<unsigned char>(text[asciiEnd]) < 0x80) ++asciiEnd;
            for (std::size_t back = asciiEnd; back > position; --back) {
                if (!asciiName[static_cast<unsigned char>(text[back - 1])]) {
                    runStart = units + (back - position);
                    break;
                }
            }
            units += asciiEnd - position;
            position = asciiEnd;
        }
        while (position < word) {
            const auto byte = static_cast<unsigned char>(text[position]);
            char32_t c = byte;
            if (byte < 0x80) {
                ++position;
            } else {
                c = Text::nextCodePoint(text, position);
            }
            units += U16_LENGTH(c);
            if (!isNameCharacter(c)) runStart = units;
        }
        if (starts.empty() || starts.back() != runStart) starts.push_back(runStart);
    }
    return starts;
}

namespace {

// Calls search(regex) with the rule's compiled pattern; search() calls the visitor
// with each match until it returns false. A pattern that does not compile yields
// nothing; when a match runs out of time (hostile or pathological text) the rule
// stops there, keeping what it found.
template <typename Search>
void searchRule(std::size_t ruleIndex, const SecretRule& rule, std::string_view text, Search search) {
    const auto regex = SecretScanner::regexCache().regex(rule.pattern);
    if (!regex) return;
    try {
        search(*regex);
    } catch (const RegexTimeout&) {
        scannerLogger().error(
            "Secret rule {} ran out of time on a text of {} bytes; the rest of the text was not searched "
            "by it",
            {pub(ruleIndex), pub(text.size())});
    } catch (const RegexError&) {
        scannerLogger().error("Secret rule {} could not finish matching; the rest of the text was not searched by it",
                              {pub(ruleIndex)});
    }
}

// Calls visit() with each match of a rule's pattern until it returns false; with
// `starts`, a match is tried only there.
template <typename Visit>
void forEachRuleMatch(std::size_t ruleIndex, const SecretRule& rule, std::string_view text,
                      const std::vector<std::size_t>* starts, Visit visit) {
    searchRule(ruleIndex, rule, text, [&](const Regex& regex) {
        if (starts) {
            regex.visitMatchesAt(text, *starts, visit);
        } else {
            regex.visitMatches(text, visit);
        }
    });
}

// The same over a prepared text, searching only where the rule can match.
class CandidateSearch {
public:
    explicit CandidateSearch(Regex::Subject& subject) : subject_(subject) {}

    template <typename Visit>
    void forEachRuleMatch(std::size_t ruleIndex, const SecretRule& rule, const std::vector<std::size_t>* starts,
                          Visit visit) {
        using Search = SecretScanner::Candidates::Search;
        const Search search = SecretScanner::Candidates::search(ruleIndex);
        if (search == Search::numberRuns) {
            const std::size_t minimum = SecretScanner::Candidates::minimumDigits(ruleIndex);
            std::vector<std::pair<std::size_t, std::size_t>> regions;
            for (const auto& run : numberRuns()) {
                if (run.digits >= minimum) regions.emplace_back(run.start, run.end);
            }
            if (regions.empty()) return;
            searchRule(ruleIndex, rule, subject_.text(),
                       [&](const Regex& regex) { regex.visitMatchesIn(subject_, regions, visit); });
            return;
        }
        if (starts && (search == Search::assignmentStarts || search == Search::isPhraseStarts)) {
            const std::vector<std::size_t> kept =
                search == Search::assignmentStarts
                    ? SecretScanner::Candidates::assignmentStarts(subject_.utf16(), *starts)
                    : SecretScanner::Candidates::isPhraseStarts(subject_.utf16(), *starts);
            if (kept.empty()) return;
            searchRule(ruleIndex, rule, subject_.text(),
                       [&](const Regex& regex) { regex.visitMatchesAt(subject_, kept, visit); });
            return;
        }
        searchRule(ruleIndex, rule, subject_.text(), [&](const Regex& regex) {
            if (starts) {
                regex.visitMatchesAt(subject_, *starts, visit);
            } else {
                regex.visitMatches(subject_, visit);
            }
        });
    }

private:
    // Every run holding as many digits as the shortest number match: each rule then
    // keeps those with enough for its own matches.
    const std::vector<SecretScanner::Candidates::Run>& numberRuns() {
        if (!numberRuns_) numberRuns_ = SecretScanner::Candidates::numberRuns(subject_.utf16(), 9);
        return *numberRuns_;
    }

    Regex::Subject& subject_;
    std::optional<std::vector<SecretScanner::Candidates::Run>> numberRuns_;
};

// Whether any of the rule's rejection patterns matches the secret. A rejection
// that cannot be compiled is passed over; one that runs out of time does not
// reject (the value stays a secret).
bool isRejected(const SecretRule& rule, std::string_view secret) {
    for (const std::string& pattern : rule.rejectSecretPatterns) {
        const auto regex = SecretScanner::regexCache().regex(pattern);
        if (!regex) continue;
        try {
            if (regex->firstMatch(secret)) return true;
        } catch (const RegexError&) {
            scannerLogger().error("A rejection pattern of a secret rule could not finish matching; the finding stands");
        }
    }
    return false;
}

} // namespace

// --- observers -----------------------------------------------------------------------

SecretScanner::ObserverScope::ObserverScope(Observer observer, bool beyondBound) : beyondBound_(beyondBound) {
    Observer& slot = beyondBound ? beyondBoundObserver : scanObserver;
    previous_ = std::exchange(slot, std::move(observer));
}

SecretScanner::ObserverScope::~ObserverScope() {
    (beyondBound_ ? beyondBoundObserver : scanObserver) = std::move(previous_);
}

void SecretScanner::reportToObserver(bool beyondBound) {
    const Observer& observer = beyondBound ? beyondBoundObserver : scanObserver;
    if (observer) observer(isMainThread());
}

SecretScanner::ReferenceScope::ReferenceScope() : previous_(std::exchange(referencePath, true)) {}

SecretScanner::ReferenceScope::~ReferenceScope() { referencePath = previous_; }

bool SecretScanner::takesReferencePath() { return referencePath; }

// --- entry points ----------------------------------------------------------------------

std::vector<SecretFinding> SecretScanner::scan(std::string_view text) {
    reportToObserver(false);
    return Signposts::interval(Signposts::security(), "security.secret_scan", [&] { return scanUninstrumented(text); });
}

std::vector<SecretFinding> SecretScanner::scanContent(std::string_view text) {
    reportToObserver(false);
    return Signposts::interval(Signposts::security(), "security.secret_scan",
                               [&] { return scanContentUninstrumented(text); });
}

std::optional<SecretFinding> SecretScanner::firstFinding(std::string_view text) {
    return Signposts::interval(Signposts::security(), "security.secret_scan", [&]() -> std::optional<SecretFinding> {
        if (auto finding = firstContentFinding(text)) return finding;
        return registryFinding(text);
    });
}

std::optional<SecretFinding> SecretScanner::firstContentFinding(std::string_view text) {
    reportToObserver(false);
    const std::string_view bounded = boundedInput(text);
    if (auto providers = providerFindings(bounded, true); !providers.empty()) return providers.front();
    if (auto tokens = entropyFindings(bounded, true); !tokens.empty()) return tokens.front();
    return std::nullopt;
}

std::optional<SecretFinding> SecretScanner::registryFinding(std::string_view text) {
    if (text.empty() || !HeuristicSecretRegistry::shared().contains(text)) return std::nullopt;
    return SecretFinding{SecretKind::genericCredential, SecretConfidence::medium,
                         SecretRange{0, static_cast<std::int64_t>(Text::utf16Length(text))}};
}

std::vector<SecretFinding> SecretScanner::scanUninstrumented(std::string_view text) {
    // The registry digests the whole text: asked once.
    std::optional<std::optional<SecretFinding>> registered;
    if (isLongerThanBound(text)) {
        registered = registryFinding(text);
        if (*registered) return {**registered};
    }
    auto findings = scanContentUninstrumented(text);
    if (findings.empty()) {
        if (!registered) registered = registryFinding(text);
        if (*registered) findings.push_back(**registered);
    }
    return findings;
}

std::vector<SecretFinding> SecretScanner::scanContentUninstrumented(std::string_view text) {
    const std::string_view bounded = boundedInput(text);
    auto findings = providerFindings(bounded, false);
    const std::size_t providerCount = findings.size();
    for (const SecretFinding& token : entropyFindings(bounded, false)) {
        const bool explained =
            std::any_of(findings.begin(), findings.begin() + static_cast<std::ptrdiff_t>(providerCount),
                        [&](const SecretFinding& p) { return p.range.overlaps(token.range); });
        if (!explained) findings.push_back(token);
    }
    return findings;
}

// --- the scan bound ------------------------------------------------------------------------

namespace {

// The end of the first `count` characters of a text that is ASCII up to there and
// one byte further: every ASCII byte is a character of its own except CR LF, and no
// ASCII byte joins the character before it. Absent when a byte outside ASCII comes
// first (ICU then counts).
std::optional<std::size_t> asciiPrefixEnd(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t seen = 0; seen < count; ++seen) {
        if (at >= text.size()) return at;
        if (static_cast<unsigned char>(text[at]) >= 0x80) return std::nullopt;
        at += (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ? 2 : 1;
    }
    if (at < text.size() && static_cast<unsigned char>(text[at]) >= 0x80) return std::nullopt;
    return at;
}

} // namespace

std::string_view SecretScanner::boundedInput(std::string_view text) {
    if (text.size() <= scanBound) return text;
    if (!referencePath) {
        if (const auto end = asciiPrefixEnd(text, scanBound)) return text.substr(0, *end);
        // A valid text of no more code points than the bound has no more characters either.
        std::size_t codePoints = 0;
        for (char c : text) {
            if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && ++codePoints > scanBound) break;
        }
        if (codePoints <= scanBound && Text::isValidUtf8(text)) return text;
    }
    return text.substr(0, Text::prefix(text, scanBound).size());
}

bool SecretScanner::isLongerThanBound(std::string_view text) {
    if (text.size() <= scanBound) return false;
    return boundedInput(text).size() < text.size();
}

// --- the keyword prefilter ------------------------------------------------------------------

const std::array<std::vector<SecretScanner::KeywordPrefilter::Entry>, 128>& SecretScanner::KeywordPrefilter::buckets() {
    static const auto table = [] {
        std::array<std::vector<Entry>, 128> result;
        std::set<std::string> seen;
        for (const auto& keywords : ruleKeywordsLowercased()) {
            for (const std::string& keyword : keywords) {
                if (keyword.empty() || !seen.insert(keyword).second) continue;
                if (!Text::isAscii(keyword)) continue;
                result[static_cast<unsigned char>(keyword[0])].push_back(Entry{keyword, keyword});
            }
        }
        return result;
    }();
    return table;
}

std::optional<std::set<std::string>> SecretScanner::KeywordPrefilter::present(std::string_view text) {
    if (!Text::isAscii(text)) return std::nullopt;
    // Every bucketed keyword, looked for in the text with its ASCII letters folded.
    static const std::vector<const Entry*> entries = [] {
        std::vector<const Entry*> result;
        for (const auto& bucket : buckets()) {
            for (const Entry& entry : bucket) result.push_back(&entry);
        }
        return result;
    }();
    static const OccurrenceTable<128> table = [] {
        std::vector<std::string> bytes;
        for (const Entry* entry : entries) bytes.push_back(entry->bytes);
        return OccurrenceTable<128>(std::move(bytes));
    }();
    static constexpr auto folded = [] {
        std::array<unsigned char, 128> result{};
        for (int c = 0; c < 128; ++c) result[c] = static_cast<unsigned char>(foldAscii(static_cast<char>(c)));
        return result;
    }();
    const std::vector<char> seen = table.occurring(text, [](unsigned char byte) { return folded[byte]; });
    std::set<std::string> found;
    for (std::size_t index = 0; index < seen.size(); ++index) {
        if (seen[index]) found.insert(entries[index]->keyword);
    }
    return found;
}

// --- the regex cache -----------------------------------------------------------------------

SecretScanner::RegexCache& SecretScanner::regexCache() {
    static RegexCache* cache = new RegexCache(); // lives until the process ends
    return *cache;
}

std::shared_ptr<const Regex> SecretScanner::RegexCache::regex(const std::string& pattern) {
    MutexLock guard(lock_);
    if (auto it = cache_.find(pattern); it != cache_.end()) return it->second;
    try {
        Regex::Options options;
        options.timeLimit = matchTimeLimit;
        auto compiled = std::make_shared<const Regex>(pattern, options);
        cache_.emplace(pattern, compiled);
        return compiled;
    } catch (const RegexError& error) {
        scannerLogger().error("A secret pattern did not compile: {}", {pub(error.what())});
        return nullptr;
    }
}

// --- non-card spans --------------------------------------------------------------------------

namespace {

const Regex* compileOnce(const char* pattern) {
    try {
        Regex::Options options;
        options.timeLimit = SecretScanner::matchTimeLimit;
        return new Regex(pattern, options); // one-time static, kept for the process
    } catch (const RegexError&) {
        return nullptr;
    }
}

} // namespace

const Regex* SecretScanner::NonCardSpanFilter::uuidRegex() {
    static const Regex* regex = compileOnce(
        R"re((?<![0-9A-Za-z])[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}(?![0-9A-Za-z]))re");
    return regex;
}

const Regex* SecretScanner::NonCardSpanFilter::ibanRegex() {
    static const Regex* regex = compileOnce(
        R"re((?<![A-Za-z0-9])[A-Z]{2}\d{2}(?:[A-Z0-9]{11,30}|(?:\h[A-Z0-9]{4}){2}(?:\h[A-Z0-9]{3}|(?:\h[A-Z0-9]{4}){1,4}(?:\h[A-Z0-9]{1,3})?|(?:\h[A-Z0-9]{4}){5}(?:\h[A-Z0-9]{1,2})?))(?![A-Za-z0-9]))re");
    return regex;
}

std::vector<SecretRange> SecretScanner::NonCardSpanFilter::spans(std::string_view text) {
    std::vector<SecretRange> result;
    for (const Regex* regex : {uuidRegex(), ibanRegex()}) {
        if (!regex) continue;
        try {
            for (const auto& match : regex->allMatches(text)) result.push_back(utf16Range(match.range()));
        } catch (const RegexError&) {
            // Without the spans a card inside an identifier may be reported: the safe side.
        }
    }
    return result;
}

// --- provider findings ---------------------------------------------------------------------------

std::vector<Regex::Match> SecretScanner::ruleMatches(std::size_t ruleIndex, std::string_view text) {
    const SecretRule& rule = rules().at(ruleIndex);
    const auto starts = isCredentialRule(rule) ? credentialRunStarts(text) : std::nullopt;
    std::vector<Regex::Match> matches;
    forEachRuleMatch(ruleIndex, rule, text, starts ? &*starts : nullptr, [&](const Regex::Match& match) {
        matches.push_back(match);
        return true;
    });
    return matches;
}

std::vector<SecretFinding> SecretScanner::providerFindings(std::string_view text, bool stopAtFirst) {
    std::vector<SecretFinding> results;
    std::optional<std::vector<SecretRange>> nonCardSpans;
    std::optional<std::optional<std::vector<std::size_t>>> starts; // for the first credential rule that runs
    auto present = KeywordPrefilter::present(text);
    std::optional<std::string> lowered;
    if (!present) {
        lowered = Text::lowercased(text);
        if (!referencePath) present = keywordsIn(*lowered);
    }
    // The text in UTF-16 once for every rule, and where each rule can match.
    std::optional<Regex::Subject> subject;
    std::optional<CandidateSearch> candidates;
    if (!referencePath) {
        try {
            subject.emplace(text);
            candidates.emplace(*subject);
        } catch (const RegexError&) {
            // Too long to prepare: each rule tries, and reports, on its own.
        }
    }

    const auto& table = rules();
    for (std::size_t ruleIndex = 0; ruleIndex < table.size(); ++ruleIndex) {
        const SecretRule& rule = table[ruleIndex];
        if (!passesGate(ruleIndex, present, lowered)) continue;
        if (!referencePath && !Candidates::mayMatch(ruleIndex, text)) continue;
        const std::vector<std::size_t>* searched = nullptr;
        if (isCredentialRule(rule)) {
            if (!starts) starts = SecretScanner::credentialRunStarts(text);
            if (*starts) searched = &**starts;
        }
        bool stop = false;
        const auto visit = [&](const Regex::Match& match) {
            // Confidence.
            SecretConfidence confidence = SecretConfidence::medium;
            if (rule.checksumValidates) {
                const auto checked = groupRange(match, rule.checksumGroup.value_or(0));
                if (!checked) {
                    if (rule.requireValidChecksum) return true;
                } else if (rule.checksumValidates(substring(text, *checked))) {
                    confidence = SecretConfidence::high;
                } else if (rule.requireValidChecksum) {
                    return true;
                }
            }
            // Span, entropy floor and rejections.
            SecretRange span = utf16Range(match.range());
            const auto secret = rule.secretGroup ? groupRange(match, rule.secretGroup) : std::nullopt;
            if (secret) {
                span = utf16Range(*secret);
                const std::string_view s = substring(text, *secret);
                if (rule.minSecretEntropy && !(shannonEntropy(s) > *rule.minSecretEntropy)) return true;
                if (secret->utf16Length <= 256 && !rule.rejectSecretPatterns.empty() && isRejected(rule, s))
                    return true;
            }
            // A card-like number inside a UUID or an IBAN is not a card.
            if (rule.kind == SecretKind::paymentCard) {
                if (!nonCardSpans) nonCardSpans = NonCardSpanFilter::spans(text);
                const bool inside = std::any_of(nonCardSpans->begin(), nonCardSpans->end(), [&](const SecretRange& r) {
                    return span.lowerBound >= r.lowerBound && span.upperBound <= r.upperBound;
                });
                if (inside) return true;
            }
            // A backstop match grows the earlier findings of its kind that it overlaps.
            if (rule.backstop) {
                std::vector<std::size_t> overlapping;
                for (std::size_t i = 0; i < results.size(); ++i) {
                    if (results[i].kind == rule.kind && results[i].range.overlaps(span)) overlapping.push_back(i);
                }
                if (!overlapping.empty()) {
                    for (std::size_t i : overlapping) {
                        span.lowerBound = std::min(span.lowerBound, results[i].range.lowerBound);
                        span.upperBound = std::max(span.upperBound, results[i].range.upperBound);
                        confidence = std::max(confidence, results[i].confidence);
                    }
                    results[overlapping.front()] = SecretFinding{rule.kind, confidence, span};
                    for (auto it = overlapping.rbegin(); it + 1 != overlapping.rend(); ++it) {
                        results.erase(results.begin() + static_cast<std::ptrdiff_t>(*it));
                    }
                    return true;
                }
            }
            results.push_back(SecretFinding{rule.kind, confidence, span});
            stop = stopAtFirst;
            return !stop;
        };
        if (candidates) {
            candidates->forEachRuleMatch(ruleIndex, rule, searched, visit);
        } else {
            forEachRuleMatch(ruleIndex, rule, text, searched, visit);
        }
        if (stop) return results;
    }
    return results;
}

} // namespace velmora
