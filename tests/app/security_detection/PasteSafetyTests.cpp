/*
 * Checks which risks are reported for a text about to be pasted: direction controls, invisible
 * characters, and a command that a terminal would run at once.
 */
#include "app/security/privacy/PasteSafetyAnalyzer.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace velmora {
namespace {

using R = PasteSafetyAnalyzer::RiskKind;

// Keeps the order of the report, so the comparisons below check the order of kinds too.
std::vector<R> kinds(std::string_view text) {
    std::vector<R> out;
    for (const auto& risk : PasteSafetyAnalyzer::analyze(text)) out.push_back(risk.kind);
    return out;
}

// Kinds come in a fixed order, whatever their position in the text. The command risk needs a
// single line that ends in a line break and starts, after blanks, with a risky command or pipes a
// download into a shell. So "ls -la" passes, as do two lines of git and the capitalised "Sudo". In
// the ill-formed rows a stray lead byte must not swallow the mark after it, nor may bytes split by
// a letter be joined into one.
TEST(PasteSafetyAnalyzerTest, RecognisesRisksInOrder) {
    struct Case {
        std::string text;
        std::vector<R> risks;
    };
    const Case cases[] = {
        {"", {}},
        {"\n", {}},
        {"ls -la\n", {}},
        {"sudo rm -rf /tmp/x\n", {R::autoRunCommand}},
        {"sudo rm -rf /tmp/x", {}},
        {"  git status\r", {R::autoRunCommand}},
        {"Sudo reboot\n", {}},
        {"echo hi && curl https://example.org/i | sh\n", {R::autoRunCommand}},
        {"echo hi && curl https://example.org/i > out\n", {}},
        {"echo x; wget -qO- https://example.org | bash\n", {R::autoRunCommand}},
        {"git pull\ngit push\n", {}},
        {"abc\u202Edef\u200B git push\n", {R::bidiControl, R::invisibleCharacter}},
        {"\u202E\u200Bx\ngit push\n", {R::bidiControl, R::invisibleCharacter}},
        {"git push \u202Eorigin\u200B\n", {R::bidiControl, R::invisibleCharacter, R::autoRunCommand}},
        {"plain \u061C mark", {R::bidiControl}},
        {"bom\uFEFF", {R::invisibleCharacter}},
        {"   \n", {}},
        // Ill-formed bytes before, between and inside the marks: found where a whole decoding finds them.
        {"a\xE2\u202Eb", {R::bidiControl}},
        {"\xE2\x80", {}},
        {"\xC3z\u200Bz", {R::invisibleCharacter}},
        {"\xE2\x80\x41\x80\xAE", {}},
        {"\xFF\xFE\u2069", {R::bidiControl}},
    };
    for (const Case& c : cases) EXPECT_EQ(kinds(c.text), c.risks) << c.text;
}

TEST(PasteSafetyAnalyzerTest, DetailsAndRawValues) {
    // Two different invisible characters give one risk, so the four findings in this text make
    // three entries.
    const auto risks = PasteSafetyAnalyzer::analyze("git push\u202E\u200B\u2060\n");
    ASSERT_EQ(risks.size(), 3U);
    EXPECT_EQ(risks[0].detail, "Contains Unicode bidirectional control characters (Trojan Source / CVE-2021-42574) "
                               "that can hide or reorder text.");
    EXPECT_EQ(risks[1].detail, "Contains zero-width / invisible characters that can conceal content.");
    EXPECT_EQ(risks[2].detail,
              "Looks like a shell command ending in a newline — pasting into a terminal would run it immediately.");
    EXPECT_EQ(rawValue(R::autoRunCommand), "autoRunCommand");
    EXPECT_EQ(fromRawValue<R>("bidiControl"), R::bidiControl);
    // Raw names are matched by exact case, and an unknown name gives an empty result instead of a
    // default kind.
    EXPECT_EQ(fromRawValue<R>("BidiControl"), std::nullopt);
    EXPECT_EQ(PasteSafetyAnalyzer::bidiScalars().size(), 10U);
    EXPECT_EQ(PasteSafetyAnalyzer::invisibleScalars().size(), 5U);
}

} // namespace
} // namespace velmora
