#include "app/security/secrets/SecretScanner.hpp"

#include <benchmark/benchmark.h>

#include <string>

namespace {

using velmora::SecretScanner;

// Repeats `chunk` up to `characters` characters (ASCII chunks: bytes).
std::string repeatTo(const std::string& chunk, std::size_t bytes) {
    std::string text;
    while (text.size() < bytes) text += chunk;
    text.resize(bytes);
    return text;
}

// Notes, code and configuration without secrets, with the credential words that
// wake the keyword-gated rules.
std::string asciiText() {
    return repeatTo("Meeting notes 2026-12-16: the deploy moved to Friday; see ticket OPS-4411.\n"
                    "if (user.password == null) { return error(\"password required\"); }\n"
                    "db_host = db.internal.example.org  # api_key comes from the vault\n"
                    "The quick brown fox jumps over the lazy dog, 42 times, at 10:30.\n",
                    100'000);
}

// The same kinds of text in other scripts: two- to four-byte characters.
std::string nonAsciiText() {
    const std::string chunk = "Besprechung: Das Passwort für den Zugang ändert sich nächste Woche. "
                              "Συνάντηση στις 10:30 — κωδικός πρόσβασης αλλάζει. "
                              "会議のメモ：パスワードは来週変わります。 ✅🚀 "
                              "contraseña del servidor: ver el gestor.\n";
    std::string text;
    std::size_t characters = 0;
    const std::size_t perChunk = 68 + 52 + 27 + 40 + 1; // characters in one chunk, near enough
    while (characters + perChunk < 100'000) {
        text += chunk;
        characters += perChunk;
    }
    return std::string(SecretScanner::boundedInput(text + repeatTo("x", 100'000 - characters)));
}

// Texts that almost hold secrets: short or mistyped tokens, card numbers failing
// Luhn, placeholder passwords, 19-character tokens.
std::string nearMissText() {
    return repeatTo("token ghp_abcdefghijklmnopqrstuvwxyz012345678 (35 chars) and AKIA1234567890ABCDE\n"
                    "card 4111 1111 1111 1112 exp 12/29; ssn 000-12-3456; password = changeme123\n"
                    "key=${API_KEY} secret: your_api_key_here --token $GITHUB_TOKEN Zq8x2LmP0vN7wR4tY6u\n"
                    "uuid 4111a111-1111-4111-8111-111111111111 iban DE44 5001 0517 5407 3249 31\n",
                    100'000);
}

// Prose without credential words: only the keyword-free rules and the entropy scan run.
std::string plainProseText() {
    return repeatTo("The quick brown fox jumps over the lazy dog, 42 times, at 10:30.\n", 100'000);
}

// scan and firstFinding on each 100,000-character input.
void registerBoundedBenchmarks() {
    const std::pair<const char*, std::string (*)()> inputs[] = {
        {"Ascii100k", asciiText},
        {"NonAscii100k", nonAsciiText},
        {"NearMiss100k", nearMissText},
        {"PlainProse100k", plainProseText},
    };
    for (const auto& [name, make] : inputs) {
        const std::string text = make();
        benchmark::RegisterBenchmark((std::string("BM_Scan") + name).c_str(), [text](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(SecretScanner::scan(text));
        })->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark((std::string("BM_FirstFinding") + name).c_str(), [text](benchmark::State& state) {
            for (auto _ : state) benchmark::DoNotOptimize(SecretScanner::firstFinding(text));
        })->Unit(benchmark::kMillisecond);
    }
}

[[maybe_unused]] const bool registered = (registerBoundedBenchmarks(), true);

// 10 MiB: the ordinary scan stops at the bound; the beyond-bound path walks every window.
void BM_Scan10MiB(benchmark::State& state) {
    const std::string text = repeatTo(asciiText(), 10 * 1024 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(SecretScanner::scan(text));
}
BENCHMARK(BM_Scan10MiB)->Unit(benchmark::kMillisecond);

void BM_ContainsSecretBeyondBound10MiB(benchmark::State& state) {
    const std::string text = repeatTo(asciiText(), 10 * 1024 * 1024);
    for (auto _ : state) benchmark::DoNotOptimize(SecretScanner::containsSecretBeyondBound(text));
}
BENCHMARK(BM_ContainsSecretBeyondBound10MiB)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
