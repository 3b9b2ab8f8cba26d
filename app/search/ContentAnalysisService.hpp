#pragma once

#include "app/search/ChangeAnnouncer.hpp"
#include "app/search/NamedEntity.hpp"
#include "app/search/QueryAnalysis.hpp"
#include "app/search/SearchIntent.hpp"
#include "app/search/SemanticEmbedder.hpp"
#include "platform/runtime/Executor.hpp"
#include "platform/runtime/Published.hpp"
#include "platform/runtime/Task.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velmora {

// Analyses a typed search query: its words without stop words, what it asks
// for, its dominant language, its tagged tokens and its sentence vector.
// Words come from ICU's word breaker and the language from CLD2; there is no
// name tagger here, so every token is tagged by its kind only ("OtherWord",
// "Whitespace", "Punctuation").
class ContentAnalysisService {
public:
    ContentAnalysisService(SemanticEmbedder& embedder, Executor& background);

    Published<bool> isAnalyzing{false};
    ChangeAnnouncer& objectWillChange() { return changes_; }

    Task<QueryAnalysis> analyzeQuery(std::string query);

    static std::vector<std::string> tokenizeRaw(std::string_view text);
    static SearchIntent detectSearchIntent(const std::vector<std::string>& tokens);
    static std::vector<std::string> removeStopWords(const std::vector<std::string>& tokens);
    static std::vector<NamedEntity> extractNamedEntities(std::string_view text);
    static std::optional<std::string> dominantLanguage(std::string_view text);
    static const std::unordered_set<std::string>& englishStopWords();

private:
    SemanticEmbedder& embedder_;
    Executor& background_;
    ChangeAnnouncer changes_;
};

} // namespace velmora
