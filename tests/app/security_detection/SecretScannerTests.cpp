#include "SecretFixtures.hpp"

#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "app/security/secrets/SecretScanner.hpp"
#include "platform/foundation/Logger.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

namespace velmora {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::rangeOf;
using testing::synthetic;
using K = SecretKind;
using C = SecretConfidence;

std::string githubToken(std::uint32_t seed) { return "ghp_" + testing::checksummedBody(seed); }
std::string awsKey(std::uint32_t seed) { return "AKIA" + synthetic(16, seed, testing::upperDigitAlphabet); }

// Collects log lines for the life of the fixture.
class LogCapture {
public:
    LogCapture() {
        previous_ = Logger::setSink([this](LogLevel, const std::string&, const std::string&, const std::string& m) {
            std::lock_guard guard(mutex_);
            lines_.push_back(m);
        });
    }
    ~LogCapture() { Logger::setSink(previous_); }
    std::vector<std::string> lines() {
        std::lock_guard guard(mutex_);
        return lines_;
    }

private:
    Logger::Sink previous_;
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

TEST(SecretScannerTest, EmptyTextHasNoFindings) {
    EXPECT_THAT(SecretScanner::scan(""), IsEmpty());
    EXPECT_THAT(SecretScanner::scanContent(""), IsEmpty());
    EXPECT_EQ(SecretScanner::firstFinding(""), std::nullopt);
    EXPECT_EQ(SecretScanner::registryFinding(""), std::nullopt);
}

TEST(SecretScannerTest, ScanBoundCountsCharactersNotBytes) {
    struct Case {
        std::string name;
        std::string text;
        std::size_t boundedBytes;
        bool longer;
    };
    std::string twoByte;
    for (int i = 0; i < 100'000; ++i) twoByte += "\u00E9";
    std::string composed; // "e" + combining acute: one character, three bytes, two UTF-16 units
    for (int i = 0; i < 100'001; ++i) composed += "e\u0301";
    const Case cases[] = {
        {"short", "abc", 3, false},
        {"exactlyTheBound", std::string(100'000, 'a'), 100'000, false},
        {"oneMore", std::string(100'001, 'a'), 100'000, true},
        {"twoByteCharactersAtTheBound", twoByte, 200'000, false},
        {"twoByteCharactersPastTheBound", twoByte + "x", 200'000, true},
        {"composedCharacters", composed, 300'000, true},
        {"crlfIsOneCharacter", std::string(50'000, 'a') + [] {
             std::string s;
             for (int i = 0; i < 50'000; ++i) s += "\r\n";
             return s;
         }(), 150'000, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecretScanner::boundedInput(c.text).size(), c.boundedBytes) << c.name;
        EXPECT_EQ(SecretScanner::isLongerThanBound(c.text), c.longer) << c.name;
    }
}

TEST(SecretScannerTest, LastCharacterPastTheBoundIsNotScanned) {
    const std::string ssn = "123-45-6789";
    const std::string atBound = std::string(100'000 - ssn.size(), ' ') + ssn;
    const std::string pastBound = std::string(100'001 - ssn.size(), ' ') + ssn;
    EXPECT_THAT(SecretScanner::scan(atBound), ElementsAre(SecretFinding{K::ssn, C::high, rangeOf(atBound, ssn)}));
    EXPECT_EQ(SecretScanner::firstFinding(atBound)->kind, K::ssn);
    EXPECT_THAT(SecretScanner::scan(pastBound), IsEmpty());
    EXPECT_EQ(SecretScanner::firstFinding(pastBound), std::nullopt);
}

TEST(SecretScannerTest, FirstFindingFollowsRuleOrderNotPosition) {
    const std::string aws = awsKey(3);
    const std::string github = githubToken(4);
    const std::string text = aws + " and later " + github;
    EXPECT_EQ(SecretScanner::firstFinding(text), (SecretFinding{K::githubToken, C::high, rangeOf(text, github)}));
    EXPECT_THAT(SecretScanner::scan(text), ElementsAre(SecretFinding{K::githubToken, C::high, rangeOf(text, github)},
                                                       SecretFinding{K::awsAccessKeyID, C::medium, rangeOf(text, aws)}));
}

TEST(SecretScannerTest, EntropyTokensComeAfterProvidersAndOnlyWhereNoProviderReported) {
    const std::string github = githubToken(5);
    const std::string loose = "Zq8x2LmP0vN7wR4tY6uI9oKj"; // 24 characters, mixed case and digits
    const std::string text = "tokens " + github + " and " + loose;
    EXPECT_THAT(SecretScanner::scan(text),
                ElementsAre(SecretFinding{K::githubToken, C::high, rangeOf(text, github)},
                            SecretFinding{K::genericHighEntropy, C::low, rangeOf(text, loose)}));
    EXPECT_EQ(SecretScanner::firstContentFinding(loose),
              (SecretFinding{K::genericHighEntropy, C::low, rangeOf(loose, loose)}));
}

TEST(SecretScannerTest, RegistryFindingStandsInOnlyWithoutContentFindings) {
    auto& registry = HeuristicSecretRegistry::shared();
    const std::string plain = "correct horse battery staple " + synthetic(6, 50);
    registry.registerText(plain);
    EXPECT_THAT(SecretScanner::scan(plain),
                ElementsAre(SecretFinding{K::genericCredential, C::medium, {0, static_cast<std::int64_t>(plain.size())}}));
    EXPECT_THAT(SecretScanner::scanContent(plain), IsEmpty());
    EXPECT_EQ(SecretScanner::firstFinding(plain)->kind, K::genericCredential);

    const std::string jwt = "eyJ" + synthetic(16, 51) + ".eyJ" + synthetic(16, 52) + "." + synthetic(16, 53);
    const std::string withJwt = "jwt " + jwt;
    registry.registerText(withJwt);
    EXPECT_THAT(SecretScanner::scan(withJwt), ElementsAre(SecretFinding{K::jwt, C::medium, rangeOf(withJwt, jwt)}));

    // Past the bound the registry answers alone, without scanning.
    const std::string longText = githubToken(54) + std::string(100'001, 'x');
    registry.registerText(longText);
    EXPECT_THAT(SecretScanner::scan(longText),
                ElementsAre(SecretFinding{K::genericCredential, C::medium,
                                          {0, static_cast<std::int64_t>(longText.size())}}));
}

TEST(SecretScannerTest, CardRulesMergeIntoOneFinding) {
    const std::string visa = testing::luhnNumber("4", 16);
    const std::string text = "pay with " + visa + " 12/29 123 please";
    const auto findings = SecretScanner::scan(text);
    EXPECT_THAT(findings, ElementsAre(SecretFinding{K::paymentCard, C::high, rangeOf(text, visa + " 12/29 123")}));
}

TEST(SecretScannerTest, KeywordGateIgnoresCaseAndFallsBackForNonAsciiText) {
    const auto present = SecretScanner::KeywordPrefilter::present("export GHP_ and Password and SK-");
    ASSERT_TRUE(present.has_value());
    EXPECT_TRUE(present->contains("ghp_"));
    EXPECT_TRUE(present->contains("password"));
    EXPECT_TRUE(present->contains("sk-"));
    EXPECT_FALSE(present->contains("npm_"));
    EXPECT_EQ(SecretScanner::KeywordPrefilter::present("naïve password"), std::nullopt);
    for (const auto& bucket : SecretScanner::KeywordPrefilter::buckets()) {
        for (const auto& entry : bucket) EXPECT_NE(entry.keyword, "contraseña");
    }

    const std::string value = "Rk29xLmQ7pVz";
    for (const std::string& text : std::vector<std::string>{"CONTRASEÑA = " + value, "Contraseña: " + value, "naïve PASSWORD=" + value}) {
        EXPECT_THAT(SecretScanner::scan(text),
                    ::testing::Contains(SecretFinding{K::genericCredential, C::medium, rangeOf(text, value)}))
            << text;
    }
}

TEST(SecretScannerTest, RangesAreUtf16Units) {
    const std::string github = githubToken(60);
    const std::string text = "😀 é " + github; // the emoji takes two UTF-16 units
    EXPECT_THAT(SecretScanner::scan(text), ElementsAre(SecretFinding{K::githubToken, C::high, {5, 45}}));
}

TEST(SecretScannerTest, InvalidUtf8CountsOneUnitPerBadSequence) {
    // Each ill-formed sequence reads as one U+FFFD, in the scanner and the redactor alike.
    const std::string github = githubToken(61);
    const std::string loose = "Zq8x2LmP0vN7wR4tY6uI9oKj";
    const std::string text = std::string("\xff\xfe ") + github + " \xc3 " + loose;
    EXPECT_THAT(SecretScanner::scan(text),
                ElementsAre(SecretFinding{K::githubToken, C::high, {3, 43}},
                            SecretFinding{K::genericHighEntropy, C::low, {46, 70}}));
}

TEST(SecretScannerTest, EntropyScanBoundsAndClasses) {
    struct Case {
        std::string name;
        std::string token;
        bool reported;
    };
    const Case cases[] = {
        {"mixed24", "Zq8x2LmP0vN7wR4tY6uI9oKj", true},
        {"nineteenUnits", "Zq8x2LmP0vN7wR4tY6u", false},
        {"twentyUnits", "Zq8x2LmP0vN7wR4tY6uI", true},
        {"tooLong", synthetic(201, 61), false},
        {"twoHundred", synthetic(200, 61), true},
        {"hexOnly", synthetic(40, 62, "0123456789abcdefABCDEF"), false},
        {"noUpperCase", synthetic(40, 63, "0123456789abcdefghijklmnopqrstuvwxyz"), false},
        {"noDigit", synthetic(40, 64, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"), false},
        {"lowEntropy", "aaaaaaaaaaAAAAAAAAAA1111111111", false},
        {"otherCharacter", "Zq8x2LmP0vN7wR4tY6uI9oKj!", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SecretScanner::entropyClassify(c.token), c.reported) << c.name;
        EXPECT_EQ(SecretScanner::entropyFindings("a " + c.token + ";", false).size(), c.reported ? 1U : 0U) << c.name;
    }
    EXPECT_EQ(SecretScanner::TokenCharset::classify(""), SecretScanner::TokenCharset::hex);
    EXPECT_EQ(SecretScanner::TokenCharset::classify("\uFF21\uFF10f"), SecretScanner::TokenCharset::hex);
    EXPECT_EQ(SecretScanner::TokenCharset::classify("abc+/=-_xyz"), SecretScanner::TokenCharset::base64Like);
    EXPECT_EQ(SecretScanner::TokenCharset::classify("abc.def"), SecretScanner::TokenCharset::other);
}

TEST(SecretScannerTest, ShannonEntropyCountsCharacters) {
    EXPECT_DOUBLE_EQ(SecretScanner::shannonEntropy(""), 0);
    EXPECT_DOUBLE_EQ(SecretScanner::shannonEntropy("aaaa"), 0);
    EXPECT_DOUBLE_EQ(SecretScanner::shannonEntropy("abcd"), 2);
    EXPECT_DOUBLE_EQ(SecretScanner::shannonEntropy("e\u0301e\u0301"), 0);
    EXPECT_DOUBLE_EQ(SecretScanner::shannonEntropy("\r\n\r\n"), 0);
    EXPECT_DOUBLE_EQ(SecretScanner::shannonEntropy("ab\u00E9\u00E9"), 1.5);
}

TEST(SecretScannerTest, EntropyFloorIsStrict) {
    // Eight symbols twice each: exactly 3.0 bits, the floor of the plain credential rule.
    const std::string atFloor = "password=11223344556677aa";
    const std::string aboveFloor = "password=11223344556677aab";
    EXPECT_THAT(SecretScanner::providerFindings(atFloor, false), IsEmpty());
    EXPECT_THAT(SecretScanner::providerFindings(aboveFloor, false),
                ElementsAre(SecretFinding{K::genericCredential, C::medium, rangeOf(aboveFloor, "11223344556677aab")}));
}

TEST(SecretScannerTest, LongCommandLineValuesSkipRejections) {
    std::string shortValue;
    while (shortValue.size() < 250) shortValue += "abcdefghij.klmnopqrst-";
    shortValue.resize(250);
    std::string longValue = shortValue + "uvwxyzabc";
    EXPECT_THAT(SecretScanner::providerFindings("tool --token " + shortValue, false), IsEmpty());
    const std::string text = "tool --token " + longValue;
    EXPECT_THAT(SecretScanner::providerFindings(text, false),
                ElementsAre(SecretFinding{K::commandLineToken, C::medium, rangeOf(text, longValue)}));
}

TEST(SecretScannerTest, PatternThatDoesNotCompileIsSkippedWithoutError) {
    EXPECT_EQ(SecretScanner::regexCache().regex("(unclosed"), nullptr);
    EXPECT_EQ(SecretScanner::regexCache().regex("(unclosed"), nullptr); // tried again, still refused
    EXPECT_NE(SecretScanner::regexCache().regex("abc"), nullptr);
    EXPECT_EQ(SecretScanner::regexCache().regex("abc"), SecretScanner::regexCache().regex("abc"));
}

TEST(SecretScannerTest, CompiledPatternsStopCatastrophicMatches) {
    // Every pattern the scanner compiles carries the match time limit: a pattern
    // with exponential backtracking gives up instead of stalling the caller.
    const auto regex = SecretScanner::regexCache().regex("^(a|aa)+$");
    ASSERT_NE(regex, nullptr);
    EXPECT_THROW(regex->firstMatch(std::string(60, 'a') + "b"), RegexTimeout);
}

TEST(SecretScannerTest, HostileTextsFinishWithTheirSecretsFound) {
    LogCapture log;
    const std::string github = githubToken(70);
    // Credential words and quote openers packed as densely as the rules allow.
    for (const std::string& unit : std::vector<std::string>{"password=password=", "--password \"x", "password is ", "secret: &a=&b=&c"}) {
        std::string text = github + " ";
        while (text.size() < 100'000) text += unit;
        text.resize(100'000);
        const auto findings = SecretScanner::scan(text);
        ASSERT_FALSE(findings.empty()) << unit;
        EXPECT_EQ(findings.front(), (SecretFinding{K::githubToken, C::high, rangeOf(text, github)})) << unit;
    }
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("password"), std::string::npos);
        EXPECT_EQ(line.find(github), std::string::npos);
    }
}

TEST(SecretScannerTest, ObserverIsToldWhichThreadScans) {
    std::vector<bool> reports;
    {
        SecretScanner::ObserverScope scope([&](bool isMain) { reports.push_back(isMain); });
        SecretScanner::scan("nothing here");
        SecretScanner::firstFinding("nothing here");
        std::thread([] { SecretScanner::scan("another thread, no observer bound"); }).join();
    }
    SecretScanner::scan("unobserved");
    EXPECT_THAT(reports, ElementsAre(true, true));

    std::vector<bool> offMain;
    std::thread([&] {
        SecretScanner::ObserverScope scope([&](bool isMain) { offMain.push_back(isMain); });
        SecretScanner::scanContent("x");
    }).join();
    EXPECT_THAT(offMain, ElementsAre(false));
}

TEST(SecretScannerTest, ConcurrentScansAgree) {
    const std::string text = "key " + githubToken(80) + " card " + testing::luhnNumber("4", 16) + " pw=Zq8x2LmP0vN7";
    const auto expected = SecretScanner::scan(text);
    ASSERT_EQ(expected.size(), 2U);
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 20; ++i) {
                if (SecretScanner::scan(text) != expected) ++mismatches;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(mismatches.load(), 0);
}

} // namespace
} // namespace velmora
