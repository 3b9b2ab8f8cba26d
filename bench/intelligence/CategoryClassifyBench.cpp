/*
 * Times the text classification of a clip on 16,000-character inputs, first stage by stage and
 * then as one chain. Two generators repeat a fixed snippet up to the wanted length, so each run
 * classifies the same bytes. The structural classifier and the keyword labels are called directly,
 * while the full chain is a task that has to be spawned on a hand-driven executor and run to its
 * end before its result is read.
 */
#include "app/intelligence/categories/ClipCategorizer.hpp"
#include "app/intelligence/categories/ClipGenreModel.hpp"
#include "app/intelligence/ClipStructuralClassifier.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr std::size_t textCharacters = 16'000;

// Prose with what people copy among it: links, addresses, numbers, a list.
std::string mixedText(std::size_t characters) {
    const std::string paragraph =
        "Notes from Tuesday: the draft is at https://example.com/docs/draft?rev=12 and the review is on 2026-12-17. "
        "Call Ann at 555-123-4567 or write to ann@example.com before Friday.\n"
        "- order the new badges (ticket OPS-4411)\n- book the room on the third floor\n\n";
    std::string text;
    while (text.size() < characters) text += paragraph;
    // The loop stops at or past the length, so this cut makes it exact, even in the middle of a
    // word. Bytes equal characters here because the paragraph is pure ASCII.
    return text.substr(0, characters);
}

std::string codeText(std::size_t characters) {
    const std::string chunk = "static int clamp(int value, int low, int high) {\n"
                              "    if (value < low) return low;\n"
                              "    return value > high ? high : value;\n"
                              "}\n";
    std::string text;
    while (text.size() < characters) text += chunk;
    // The 124-byte function fits 129 times into 16,000, so the text ends in a broken "stat".
    return text.substr(0, characters);
}

void BM_StructuralClassify16000Prose(benchmark::State& state) {
    const std::string text = mixedText(textCharacters);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ClipStructuralClassifier::classify(text, {}));
}
BENCHMARK(BM_StructuralClassify16000Prose)->Unit(benchmark::kMicrosecond);

void BM_StructuralClassify16000Code(benchmark::State& state) {
    const std::string text = codeText(textCharacters);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ClipStructuralClassifier::classify(text, {}));
}
BENCHMARK(BM_StructuralClassify16000Code)->Unit(benchmark::kMicrosecond);

void BM_KeywordFallback16000(benchmark::State& state) {
    const std::string text = mixedText(textCharacters);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ClipCategorizer::heuristicLabel(text));
}
BENCHMARK(BM_KeywordFallback16000)->Unit(benchmark::kMicrosecond);

// The whole chain as capture runs it on this desktop: secret checks, structure,
// genre model without assets, no language model, keywords.
void BM_CategoryLabel16000(benchmark::State& state) {
    const std::string text = mixedText(textCharacters);
    // Declared first and so destroyed last, after the genre model and the categorizer that were
    // given it.
    velmora::ManualExecutor queue;
    auto defaults = velmora::UserDefaults::makeInMemory();
    velmora::ClipGenreModel genre(queue);
    velmora::ClipCategorizer categorizer(queue, *defaults, genre, velmora::ClipCategorizerModel::unavailable());
    for (auto _ : state) {
        auto handle = velmora::spawn(queue, categorizer.categoryLabel(text, {}, {"Invoices"}));
        // Nothing else drives this executor, so the task must be run to idle here before the
        // result is taken.
        queue.runUntilIdle();
        benchmark::DoNotOptimize(handle.result());
    }
}
BENCHMARK(BM_CategoryLabel16000)->Unit(benchmark::kMicrosecond);

} // namespace
