#include "app/security/validation/ContentValidator.hpp"
#include "platform/foundation/Text.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using velmora::ContentValidator;

constexpr std::size_t benchTextCharacters = 10'000'000;

// Ordinary prose and code, ASCII, without any of the malicious patterns: many
// places where a pattern's first letters occur ("on", "ex", "un", "|", ";").
std::string ordinaryText() {
    const std::string chunk = "Meeting notes: the union of the two teams moved on to the next milestone; "
                              "execution starts Monday. grep -n TODO src | sort | uniq -c\n"
                              "if (count > limit) { return session.expire(); } // dropped once a day\n"
                              "Java, JSON and Unicode are all fine here: naïve café, 東京, 🚀.\n";
    const auto chunkCharacters = velmora::Text::characterCount(chunk);
    std::string text;
    text.reserve(benchTextCharacters * 2);
    std::size_t characters = 0;
    while (characters + chunkCharacters <= benchTextCharacters) {
        text += chunk;
        characters += chunkCharacters;
    }
    text.append(benchTextCharacters - characters, ' ');
    return text;
}

void BM_ValidateOrdinaryText(benchmark::State& state) {
    const ContentValidator validator(nullptr);
    const auto text = ordinaryText();
    for (auto _ : state) {
        auto validated = validator.validateTextContent(text);
        if (!validated) state.SkipWithError("ordinary text was refused");
        benchmark::DoNotOptimize(validated);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateOrdinaryText)->Unit(benchmark::kMillisecond);

// The same text ending in a backslash traversal: the last pattern matches, after
// every other pattern has searched the whole text.
void BM_ValidateTextWithALateMatch(benchmark::State& state) {
    const ContentValidator validator(nullptr);
    auto text = ordinaryText();
    text.resize(text.size() - 8);
    text += "\\..\\\\..\"";
    for (auto _ : state) {
        auto validated = validator.validateTextContent(text);
        if (validated) state.SkipWithError("the late traversal was missed");
        benchmark::DoNotOptimize(validated);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_ValidateTextWithALateMatch)->Unit(benchmark::kMillisecond);

} // namespace
