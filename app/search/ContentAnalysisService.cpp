/*
 * Breaks a query into words with ICU and derives its intent, remaining words, language and tagged
 * tokens, while the embedder supplies a vector. The helpers are static and work on their arguments
 * alone, so they can run on the background executor without touching the service. analyzeQuery
 * starts both parts, waits for both, and joins them into one result. Word offsets are in UTF-16
 * units throughout, because ICU works on UTF-16 strings.
 */
#include "app/search/ContentAnalysisService.hpp"

#include "app/search/RunOn.hpp"
#include "app/search/SearchText.hpp"
#include "platform/foundation/LanguageIdentificationLibrary.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

struct Token {
    std::size_t begin; // UTF-16 offsets
    std::size_t end;
    bool isWord;
};

// The segments adjoin and cover the whole text: "hi, you" gives "hi" (0 to 2), "," (2 to 3), " "
// (3 to 4) and "you" (4 to 7), of which the first and last are words. If ICU cannot create the
// iterator, the list is empty, so callers see a text without tokens.
std::vector<Token> wordBoundaries(const icu::UnicodeString& text) {
    std::vector<Token> tokens;
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> words(icu::BreakIterator::createWordInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status) || !words) return tokens;
    words->setText(text);
    std::int32_t start = words->first();
    for (std::int32_t end = words->next(); end != icu::BreakIterator::DONE; start = end, end = words->next()) {
        // The rule status belongs to the boundary just reached, so it describes the segment that
        // ends there.
        tokens.push_back(
            {static_cast<std::size_t>(start), static_cast<std::size_t>(end), words->getRuleStatus() != UBRK_WORD_NONE});
    }
    return tokens;
}

std::string utf8Of(const icu::UnicodeString& text, const Token& token) {
    std::string out;
    // The temporary substring aliases the buffer of the text instead of copying it, which is fine
    // as it is converted before the statement ends.
    text.tempSubStringBetween(static_cast<std::int32_t>(token.begin), static_cast<std::int32_t>(token.end))
        .toUTF8String(out);
    return out;
}

} // namespace

ContentAnalysisService::ContentAnalysisService(SemanticEmbedder& embedder, Executor& background)
    : embedder_(embedder), background_(background) {}

// Entries are lower case and matched exactly, so tokens must be lowercased first, as tokenizeRaw
// does.
const std::unordered_set<std::string>& ContentAnalysisService::englishStopWords() {
    static const std::unordered_set<std::string> words = {
        "a",     "an",    "and",   "are",  "as",    "at",    "be",    "been",   "being", "but",   "by",      "can",
        "could", "did",   "do",    "does", "doing", "done",  "for",   "from",   "had",   "has",   "have",    "having",
        "he",    "her",   "here",  "hers", "him",   "his",   "how",   "i",      "if",    "in",    "into",    "is",
        "it",    "its",   "just",  "me",   "more",  "most",  "my",    "no",     "nor",   "not",   "of",      "on",
        "only",  "or",    "other", "our",  "out",   "over",  "she",   "should", "so",    "some",  "such",    "than",
        "that",  "the",   "their", "them", "then",  "there", "these", "they",   "this",  "those", "through", "to",
        "too",   "under", "until", "up",   "very",  "was",   "we",    "were",   "what",  "when",  "where",   "which",
        "while", "who",   "whom",  "why",  "will",  "with",  "would", "you",    "your",
    };
    return words;
}

std::vector<std::string> ContentAnalysisService::tokenizeRaw(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::vector<std::string> tokens;
    for (const Token& token : wordBoundaries(unicode)) {
        if (token.isWord) tokens.push_back(SearchText::lowercased(utf8Of(unicode, token)));
    }
    return tokens;
}

// The table order decides, not the word order of the query: "recent" followed by "find" gives
// find, because the find row is tried against every token first. Words must match whole, so
// "finding" does not count. No match, or no tokens, gives general.
SearchIntent ContentAnalysisService::detectSearchIntent(const std::vector<std::string>& tokens) {
    static const std::vector<std::pair<SearchIntent, std::vector<std::string>>> intents = {
        {SearchIntent::find, {"find", "search", "look", "where", "locate"}},
        {SearchIntent::filter, {"filter", "only", "just", "specific"}},
        {SearchIntent::categorize, {"type", "kind", "category", "format"}},
        {SearchIntent::temporal, {"recent", "today", "yesterday", "last", "latest"}},
    };
    for (const auto& [intent, words] : intents) {
        for (const std::string& token : tokens) {
            if (std::find(words.begin(), words.end(), token) != words.end()) return intent;
        }
    }
    return SearchIntent::general;
}

std::vector<std::string> ContentAnalysisService::removeStopWords(const std::vector<std::string>& tokens) {
    std::vector<std::string> kept;
    for (const std::string& token : tokens) {
        if (!englishStopWords().contains(token)) kept.push_back(token);
    }
    return kept;
}

// Keeps white space and punctuation as tokens of their own, unlike tokenizeRaw, and leaves the
// letter case as typed. Offsets and lengths are not byte counts: in "é b" the "b" is at 2, though
// it is byte 3 in UTF-8.
std::vector<NamedEntity> ContentAnalysisService::extractNamedEntities(std::string_view text) {
    const icu::UnicodeString unicode =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
    std::vector<NamedEntity> entities;
    for (const Token& token : wordBoundaries(unicode)) {
        std::string tag = "OtherWord";
        if (!token.isWord) {
            // A segment that is not a word is tagged by its first code point alone.
            const UChar32 first = unicode.char32At(static_cast<std::int32_t>(token.begin));
            tag = u_isUWhiteSpace(first) ? "Whitespace" : "Punctuation";
        }
        entities.push_back({utf8Of(unicode, token), std::move(tag), static_cast<std::int64_t>(token.begin),
                            static_cast<std::int64_t>(token.end - token.begin)});
    }
    return entities;
}

std::optional<std::string> ContentAnalysisService::dominantLanguage(std::string_view text) {
    // The detector is only given non-empty, valid UTF-8; other input has no language.
    if (text.empty() || !Text::isValidUtf8(text)) return std::nullopt;
    return LanguageIdentificationLibrary::beside().languageOf(text);
}

Task<QueryAnalysis> ContentAnalysisService::analyzeQuery(std::string query) {
    // The word analysis and the vector are made at the same time.
    auto words = spawn(background_, runOn(background_, [query] {
                           QueryAnalysis analysis;
                           const std::vector<std::string> raw = tokenizeRaw(query);
                           // The intent has to come from the raw words: "where", "only" and "just"
                           // are both intent words and stop words, so filtering first would lose
                           // them.
                           analysis.intent = detectSearchIntent(raw);
                           analysis.tokens = removeStopWords(raw);
                           analysis.language = dominantLanguage(query);
                           analysis.entities = extractNamedEntities(query);
                           return analysis;
                       }));
    auto embedding = embedder_.embedWithoutBlocking(query);
    std::optional<std::vector<float>> vector = co_await std::move(embedding);
    QueryAnalysis analysis = co_await words;
    // The query is moved out only now that both parts have finished. An absent vector is passed on
    // as absent and the word analysis is kept.
    analysis.originalQuery = std::move(query);
    analysis.embedding = std::move(vector);
    co_return analysis;
}

} // namespace velmora
