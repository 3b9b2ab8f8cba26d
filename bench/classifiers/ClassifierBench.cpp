/*
 * Times the language, web link and code checks on fixed text. Inputs are built before each timing
 * loop, so only the classifier call is measured, and DoNotOptimize keeps the compiler from
 * dropping a result nobody reads.
 */
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A mixed source file of at least `characters` characters, so every grammar and
// shape test has real work to do.
std::string sourceSample(std::size_t characters) {
    const std::string chunk =
        "import Foundation\n"
        "struct Item: Codable {\n"
        "    let id: UUID\n"
        "    var title: String\n"
        "    func render() -> String { return \"<div class=\\\"row\\\">\\(title)</div>\" }\n"
        "}\n"
        "// SELECT id FROM items WHERE title = 'x' ORDER BY id\n"
        "let items = loadItems().filter { $0.title.count > 3 }\n";
    std::string text;
    while (text.size() < characters) text += chunk;
    // The loop adds whole chunks and may overshoot; the cut makes the length exactly `characters`,
    // possibly ending in mid-line.
    return text.substr(0, characters);
}

void BM_DetectLanguage8000(benchmark::State& state) {
    const std::string sample = sourceSample(8000);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::CodeLanguageDetector::detectLanguage(sample));
}
BENCHMARK(BM_DetectLanguage8000);

// Same text pattern as the 8000-character case but 125 times longer, so comparing the two shows
// how the cost grows with length.
void BM_DetectLanguageLongText(benchmark::State& state) {
    const std::string text = sourceSample(1'000'000);
    for (auto _ : state) benchmark::DoNotOptimize(velmora::CodeLanguageDetector::detectLanguage(text));
}
BENCHMARK(BM_DetectLanguageLongText);

void BM_DetectWebLink200(benchmark::State& state) {
    std::string text = "Notes from the meeting: the draft is at https://example.com/docs/draft?rev=12 and the "
                       "older copy at https://files.example.org/archive/2023/draft-old.pdf, please read both "
                       "before Friday.";
    // The sentence has 185 characters, so this adds 15 spaces and leaves both links whole. A
    // longer sentence would be cut instead.
    text.resize(200, ' ');
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ContentClassifier::detectWebLink(text));
}
BENCHMARK(BM_DetectWebLink200);

// The only link follows a million-letter word, so a scan from the front meets it last.
void BM_DetectWebLinkLongText(benchmark::State& state) {
    const std::string text = std::string(1'000'000, 'a') + " https://example.com";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ContentClassifier::detectWebLink(text));
}
BENCHMARK(BM_DetectWebLinkLongText);

// Ordinary prose, not code. Whole 65-character lines are added until 8000 is reached, which gives
// 124 lines or 8060 characters.
void BM_IsCode8000(benchmark::State& state) {
    std::string prose;
    while (prose.size() < 8000) prose += "The quick brown fox jumps over the lazy dog near the river bank.\n";
    for (auto _ : state) benchmark::DoNotOptimize(velmora::ContentClassifier::isCode(prose));
}
BENCHMARK(BM_IsCode8000);

} // namespace
