#pragma once

#include "app/security/secrets/SecretFinding.hpp"
#include "app/security/secrets/SecretRule.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/runtime/Mutex.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// Finds secrets in text: provider keys and tokens, private keys, payment cards,
// Social Security numbers, credentials, command-line and header tokens,
// high-entropy tokens, and texts the heuristic registry holds as secret.
//
// Texts are UTF-8; every range handed out is in UTF-16 code units of the text
// given. Only the first `scanBound` characters (grapheme clusters) are scanned by
// the ordinary entry points; containsSecretBeyondBound looks at the rest.
//
// Every operation may run on any thread, several at once. The only shared state
// is the cache of compiled patterns and the registry, each behind its own lock.
// The rules are searched only where one pass over the text shows they can match
// (see Candidates); the findings are those of searching the whole text.
// Each match of a pattern has a time limit, so hostile text cannot stall a caller:
// a rule whose match runs out of time yields nothing for that call.
class SecretScanner {
public:
    SecretScanner() = delete;

    // Characters scanned by the ordinary entry points.
    static constexpr std::size_t scanBound = 100'000;
    // Time limit of one match, in ICU's steps (see Regex): far above the few tens of
    // steps a rule needs to search 100,000 characters of ordinary text, and about
    // 100 ms at the most.
    static constexpr std::int32_t matchTimeLimit = 500;

    // --- the rule table ------------------------------------------------------------
    // The 33 rules in evaluation order; built once, never changed.
    static const std::vector<SecretRule>& rules();
    // Per rule, its keywords lower-cased (full Unicode lower-casing).
    static const std::vector<std::vector<std::string>>& ruleKeywordsLowercased();

    // --- entry points --------------------------------------------------------------
    // Content findings of the bounded text, or the registry finding.
    static std::vector<SecretFinding> scan(std::string_view text);
    // Content findings only (no registry).
    static std::vector<SecretFinding> scanContent(std::string_view text);
    // The first finding of the first rule that yields one, else the first
    // high-entropy token, else the registry finding of the whole text.
    static std::optional<SecretFinding> firstFinding(std::string_view text);
    static std::optional<SecretFinding> firstContentFinding(std::string_view text);
    // A medium generic-credential finding over the whole text when the registry holds it.
    static std::optional<SecretFinding> registryFinding(std::string_view text);
    static std::vector<SecretFinding> scanUninstrumented(std::string_view text);
    static std::vector<SecretFinding> scanContentUninstrumented(std::string_view text);

    // --- the scan bound ------------------------------------------------------------
    // The first `scanBound` characters (the whole text when it is shorter).
    static std::string_view boundedInput(std::string_view text);
    // More than `scanBound` characters.
    static bool isLongerThanBound(std::string_view text);

    // --- steps -----------------------------------------------------------------------
    static std::vector<SecretFinding> providerFindings(std::string_view text, bool stopAtFirst);
    // The matches of one rule's pattern as the provider step sees them.
    static std::vector<Regex::Match> ruleMatches(std::size_t ruleIndex, std::string_view text);
    // Where a credential rule can match: the starts (UTF-16) of the runs of name
    // characters that hold a credential word; those rules try only these. Absent
    // when the words cannot be searched (the whole text is then searched).
    static std::optional<std::vector<std::size_t>> credentialRunStarts(std::string_view text);
    static std::vector<SecretFinding> entropyFindings(std::string_view text, bool stopAtFirst);
    // A 20 to 200 character token of letters, numbers and + / - _ =, not all hex,
    // with a lower-case letter, an upper-case letter and a number, and entropy >= 4.2.
    static bool entropyClassify(std::string_view token);
    // Bits per character, counted over characters (grapheme clusters); 0 when empty.
    static double shannonEntropy(std::string_view text);

    struct TokenCharset {
        enum Case { base64Like, hex, other };
        static Case classify(std::string_view text);
    };

    // Finds every keyword of the table that occurs in a text in one pass over its bytes.
    struct KeywordPrefilter {
        struct Entry {
            std::string bytes;   // the keyword's UTF-8 bytes
            std::string keyword; // the lower-cased keyword
        };
        // One bucket per 7-bit ASCII value, indexed by the keyword's first byte.
        static const std::array<std::vector<Entry>, 128>& buckets();
        // The bucketed keywords occurring anywhere in the text, ignoring ASCII case;
        // absent when the text has a byte of 0x80 or above.
        static std::optional<std::set<std::string>> present(std::string_view text);
    };

    // Identifier and account-number spans in which a card-like number is not a card.
    struct NonCardSpanFilter {
        static const Regex* uuidRegex();
        static const Regex* ibanRegex();
        // The UUID spans, then the IBAN spans, in UTF-16 units.
        static std::vector<SecretRange> spans(std::string_view text);
    };

    // The card patterns that take the expiry date and security code into account.
    struct CardBeside {
        static const std::string& pattern();
        static const std::string& groupedWithOneSeparator();
        static std::string grouping(std::string_view name, std::string_view separator, std::string_view around);
    };

    struct GenericCredential {
        static const std::vector<std::string>& keywords();
        static const std::vector<std::string>& rejects();
        static const std::vector<std::string>& symbolRejects();
        // The credential words alone (case-insensitive): every match of the
        // credential rules holds one, so those rules search only near them.
        static const std::string credentialWords;
        static const std::string assignmentPrefix;
        static const std::string isPhrasePrefix;
        static const std::string plainValue;
        static const std::string plainValueEnd;
        static const std::string symbolValue;
        static const std::string symbolValueEnd;
    };

    struct CommandLineSecret {
        static const std::vector<std::string>& tokenKeywords();
        static const std::vector<std::string>& passwordKeywords();
        static const std::vector<std::string>& rejects();
    };

    // Compiled patterns by pattern text; entries are added and never removed. A
    // pattern that does not compile is not stored and is tried again next time.
    class RegexCache {
    public:
        std::shared_ptr<const Regex> regex(const std::string& pattern);

    private:
        Mutex lock_;
        std::map<std::string, std::shared_ptr<const Regex>, std::less<>> cache_ GUARDED_BY(lock_);
    };
    static RegexCache& regexCache();

    // --- beyond the bound -------------------------------------------------------------
    // Window length, overlap, separator search reach, minimum advance and the
    // longest character the window edges look back over, in UTF-16 units.
    static constexpr std::int64_t windowLength = 100'000;
    static constexpr std::int64_t windowOverlap = 16'384;
    static constexpr std::int64_t separatorReach = 1'024;
    static constexpr std::int64_t minimumAdvance = windowLength - windowOverlap - 2'048;
    static constexpr std::int64_t composedCharacterLimit = 1'024;

    // Whether a secret lies past the scanned prefix of a text longer than the bound.
    // The windows are scanned on the calling thread and one more it starts for the call.
    static bool containsSecretBeyondBound(std::string_view text);
    // One window of the text past the bound, in UTF-16 units: [start, end), and
    // whether each edge had to be cut through a token (no separator near it).
    struct Window {
        std::int64_t start = 0;
        std::int64_t end = 0;
        bool startCutsAToken = false;
        bool endCutsAToken = false;
        bool operator==(const Window&) const = default;
    };
    // The windows containsSecretBeyondBound walks, given the text in UTF-16 and the
    // UTF-16 length of its scanned prefix; visit() returns false to stop.
    static void forEachWindowBeyondBound(std::u16string_view text, std::int64_t boundUnits,
                                         const std::function<bool(const Window&)>& visit);
    // Whether a window holds a finding that does not touch an edge cut through a token.
    static bool windowHoldsSecret(std::string_view window, bool startCutsAToken, bool endCutsAToken);
    // `index` moved back to the start of the character containing it, unless that
    // start lies more than `composedCharacterLimit` units back (then only a
    // surrogate pair is kept whole).
    static std::int64_t characterBoundary(std::u16string_view string, std::int64_t index);

    // --- where each rule can match -------------------------------------------------------
    // Before ICU runs, one pass over the text finds where each rule can match at all:
    // the runs of digits and separators for the card and number rules, and, among the
    // credential runs, those followed by what an assignment or an "is" phrase needs.
    // ICU then searches only there, seeing the whole text around, so the findings are
    // those of a search of the whole text. Each analysis holds for the pattern text it
    // was made for: a rule whose pattern differs is searched in full.
    struct Candidates {
        enum class Search { wholeText, numberRuns, assignmentStarts, isPhraseStarts };
        static Search search(std::size_t ruleIndex);
        // The fewest decimal digits a match of a number rule holds (0 for other rules).
        static std::size_t minimumDigits(std::size_t ruleIndex);
        // The maximal runs ([start, end) in UTF-16 units) of characters a card or number
        // match can consume, with at least `minimumDigits` decimal digits.
        struct Run {
            std::size_t start = 0;
            std::size_t end = 0;
            std::size_t digits = 0;
        };
        static std::vector<Run> numberRuns(std::u16string_view text, std::size_t minimumDigits);
        // The credential run starts from which an assignment (an operator right after the
        // name characters and blanks, then eight value characters) or an "is" phrase
        // (" is " or " was " in the same run of name characters and blanks) can follow.
        static std::vector<std::size_t> assignmentStarts(std::u16string_view text,
                                                         const std::vector<std::size_t>& starts);
        static std::vector<std::size_t> isPhraseStarts(std::u16string_view text,
                                                       const std::vector<std::size_t>& starts);
        // The byte offsets where a search for the credential words finds them in a text
        // of 7-bit ASCII; absent for other texts (ICU searches those).
        static std::optional<std::vector<std::size_t>> asciiCredentialWords(std::string_view text);
        // Whether a rule's pattern can match anywhere in a text, judged by what every one
        // of its matches holds: its fewest bytes, the literals it contains, and for the
        // rules anchored at both ends the most bytes and the ASCII bytes they take.
        // False only when no match is possible; true for a rule without such a reading
        // (or whose pattern differs from the one it was read off).
        static bool mayMatch(std::size_t ruleIndex, std::string_view text);
        static bool hasRequirement(std::size_t ruleIndex);
    };

    // While one is alive on a thread, scans on that thread take the plain path: every
    // rule searched by ICU over the whole text, the credential words by their pattern,
    // the windows past the bound one after another. For the tests, which compare the paths.
    class ReferenceScope {
    public:
        ReferenceScope();
        ~ReferenceScope();
        ReferenceScope(const ReferenceScope&) = delete;
        ReferenceScope& operator=(const ReferenceScope&) = delete;

    private:
        bool previous_;
    };
    static bool takesReferencePath();

    // --- observers ------------------------------------------------------------------
    // Told, for each scan made while it is bound on the calling thread, whether the
    // scan runs on the main thread. Nothing binds them in the application.
    using Observer = std::function<void(bool isMainThread)>;
    class ObserverScope {
    public:
        // Binds `scanObserver` (or `beyondBoundObserver`) on this thread until destroyed.
        ObserverScope(Observer observer, bool beyondBound = false);
        ~ObserverScope();
        ObserverScope(const ObserverScope&) = delete;
        ObserverScope& operator=(const ObserverScope&) = delete;

    private:
        Observer previous_;
        bool beyondBound_;
    };

private:
    static void reportToObserver(bool beyondBound);
};

} // namespace velmora
