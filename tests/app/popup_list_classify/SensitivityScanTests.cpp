/*
 * Checks the scan that rates a clip's text as highly sensitive, as holding a provider key, or as
 * neither, and the memory that saves repeating it. The first tests call the scan and its single
 * patterns directly on texts built at run time. The fixture tests then go through
 * sensitivityLevel, which takes a clip id and text and scans just the first 5000 characters when
 * it has no fitting remembered answer. That memory outlives a single test, so it is emptied around
 * each fixture test.
 */
#include "app/model/VelmoraItem.hpp"
#include "app/popup/ContentTypeDetector.hpp"
#include "platform/foundation/Text.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velmora {
namespace {

using Level = std::optional<SensitivityIndicator>;
// An absent level is a real answer, "nothing found", and the cache tests below rely on it being
// remembered like the other two.
constexpr Level none = std::nullopt;
constexpr Level high = SensitivityIndicator::high;
constexpr Level medium = SensitivityIndicator::medium;

constexpr std::string_view scanAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
// For bodies that must have no lower-case letters: the table below expects a lower-case body after
// the same prefix to give no level.
constexpr std::string_view scanUpperDigits = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";

// `length` characters of `alphabet` from a fixed generator: key shapes are put together at
// run time from a prefix and such a body, so no credential is written in the source.
std::string keyBody(std::size_t length, std::uint32_t seed, std::string_view alphabet = scanAlphabet) {
    std::string out;
    // Unsigned 32-bit arithmetic wraps by definition, so a seed gives the same characters on each
    // run and platform. The length plays no part in the state: keyBody(35, 3) is keyBody(36, 3)
    // without its last character, which makes the short-body cases differ from the matching ones
    // by length alone.
    std::uint32_t state = seed * 2654435761U + 97U;
    while (out.size() < length) {
        state = state * 1664525U + 1013904223U;
        // The index comes from the upper half of the state, and the modulo keeps it inside the
        // alphabet, which therefore must not be empty.
        out.push_back(alphabet[(state >> 16) % alphabet.size()]);
    }
    return out;
}

// The views may point at temporaries such as a keyBody result. That works because they live until
// the end of the calling expression, and the pieces are copied before this returns.
std::string joined(std::initializer_list<std::string_view> pieces) {
    std::string out;
    for (std::string_view piece : pieces) out += piece;
    return out;
}

struct ScanCase {
    const char* name;
    std::string text;
    Level expected;
};

// Private keys, social security shapes and card numbers rate high; provider keys rate medium. A
// text holding both a card number and a provider key must come out high, so the high tests have to
// decide first.
TEST(SensitivityScanTest, OrderedTests) {
    const std::string pemKey = joined({"-----", "BEGIN RSA ", "PRIVATE KEY", "-----\n", keyBody(64, 1), "\n-----END"});
    const std::string aws = joined({"AK", "IA", keyBody(16, 2, scanUpperDigits)});
    const std::string github = joined({"gh", "p_", keyBody(36, 3)});
    const std::string stripe = joined({"sk", "_live_", keyBody(24, 4)});
    const std::string google = joined({"AI", "za", keyBody(35, 5)});
    const std::string slack = joined({"xo", "xb-", keyBody(12, 6)});
    // Near misses sit beside the matches to fix each limit: 36 characters after the GitHub prefix
    // match and 35 do not, and the Google key needs 35 where 34 fail. A longer run still matches,
    // as the AWS key followed by "ZZZZ" shows. The nine digits of a social security number count
    // only with their hyphens.
    const ScanCase cases[] = {
        {"empty", "", none},
        {"whitespaceOnly", " \n\t ", none},
        {"pemPrivateKey", pemKey, high},
        {"markersInAnyOrder", joined({"PRIVATE KEY", " follows: ", "-----BEGIN"}), high},
        {"certificateIsNotAKey", joined({"-----", "BEGIN CERTIFICATE-----\nMIIB\n-----END CERTIFICATE-----"}), none},
        {"socialSecurityShape", "SSN 123-45-6789 on file", high},
        {"sameDigitsWithoutHyphens", "SSN 123456789 on file", none},
        {"cardInGroupsOfFour", "card 1234 5678 9012 3456 exp 12/29", high},
        {"cardWithHyphens", "1234-5678-9012-3456", high},
        {"twelveDigitsAreTooFew", "order 1234 5678 9012", none},
        {"cardBeforeProviderKey", "1234 5678 9012 3456 " + aws, high},
        {"aws", "key=" + aws, medium},
        {"awsLongerRunStillMatches", aws + "ZZZZ", medium},
        {"awsLowerCaseBody", joined({"AK", "IA", Text::lowercased(keyBody(16, 2, scanUpperDigits))}), none},
        {"awsShortBody", joined({"AK", "IA", keyBody(15, 2, scanUpperDigits)}), none},
        {"github", "token " + github, medium},
        {"githubUnknownType", joined({"gh", "x_", keyBody(36, 3)}), none},
        // Three token types only: personal, OAuth and server-to-server.
        {"githubOAuth", joined({"gh", "o_", keyBody(36, 8)}), medium},
        {"githubServerToServer", joined({"gh", "s_", keyBody(36, 9)}), medium},
        {"githubUserToServerIsNotOne", joined({"gh", "u_", keyBody(36, 10)}), none},
        {"githubRefreshIsNotOne", joined({"gh", "r_", keyBody(36, 11)}), none},
        {"githubShortBody", joined({"gh", "p_", keyBody(35, 3)}), none},
        {"stripe", stripe, medium},
        {"stripeTestMode", joined({"sk", "_test_", keyBody(24, 7)}), medium},
        {"stripeOtherMode", joined({"sk", "_prod_", keyBody(24, 7)}), none},
        {"google", google, medium},
        {"googleShortBody", joined({"AI", "za", keyBody(34, 5)}), none},
        {"slack", slack, medium},
        {"slackUnknownType", joined({"xo", "xz-", keyBody(12, 6)}), none},
        {"prose", "Meeting moved to Thursday at 10:30, room 4.", none},
    };
    for (const ScanCase& c : cases) {
        EXPECT_EQ(ContentTypeDetector::sensitivityLevelFor(c.text), c.expected) << c.name;
    }
}

// Each pattern runs only on texts holding what its matches hold: that reading must
// never turn away a text the pattern matches, and does turn away ordinary rows.
TEST(SensitivityScanTest, PatternsRunOnlyWhereTheyCanMatchAndMissNothing) {
    const std::string aws = joined({"AK", "IA", keyBody(16, 2, scanUpperDigits)});
    const std::string github = joined({"gh", "o_", keyBody(36, 3)});
    const std::string stripe = joined({"sk", "_test_", keyBody(24, 4)});
    const std::string google = joined({"AI", "za", keyBody(35, 5)});
    const std::string slack = joined({"xo", "xs-", keyBody(10, 6)});
    // Shortest matches, other scripts' digits and separators, keys glued into runs.
    const std::vector<std::string> matching = {
        "123-45-6789", "\u0661\u0662\u0663-\u0664\u0665-\u0666\u0667\u0668\u0669", "1234567890123",
        "1-2-3-4-5-6-7-8-9-0-1-2-3", "\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16\uFF17\uFF18\uFF19\uFF10\uFF11\uFF12\uFF13",
        aws, "x" + aws + "9", github, stripe, google, slack, "\u00E9" + slack + "\u00E9",
    };
    std::vector<std::string> texts;
    // Long blank stretches on both sides put the match far from either end, so a check that reads
    // just the start or the end of a text would be caught.
    const std::string padding(3'000, ' ');
    for (const std::string& text : matching) {
        texts.push_back(text);
        texts.push_back(padding + text + padding);
        // These two cuts work on bytes. They leave keys one character short, and where a text
        // starts or ends with a multi-byte character they leave invalid UTF-8, which both checks
        // must cope with.
        texts.push_back(text.substr(0, text.size() - 1));
        texts.push_back(text.substr(1));
    }
    const std::size_t count = ContentTypeDetector::_test_patternCount();
    // Seven patterns are expected: social security, card, AWS, GitHub, Stripe, Google and Slack.
    // ASSERT ends the test if the number changes, so the list of matching texts gets looked at
    // along with it.
    ASSERT_EQ(count, 7U);
    std::vector<int> matched(count, 0);
    for (std::size_t index = 0; index < count; ++index) {
        for (const std::string& text : texts) {
            // The rule runs one way. A text the pattern finds must be admitted, but a text may be
            // admitted and then not found, so texts without a match are skipped here.
            if (!ContentTypeDetector::_test_patternFinds(index, text)) continue;
            ++matched[index];
            EXPECT_TRUE(ContentTypeDetector::_test_patternAdmits(index, text)) << "pattern " << index << ": " << text;
        }
        // Without this, a pattern that matched none of the texts would pass the loop above with
        // nothing checked.
        EXPECT_GT(matched[index], 0) << "no text reaches pattern " << index;
        // These rows come close, with twelve digits or a key prefix without its body, and still
        // none of the patterns may even be started on them.
        for (const char* row : {"clip number 4711 about topic 55", "Meeting moved to Thursday at 10:30, room 4.",
                                "order 1234 5678 9012", "see AKIA docs", "ghp_short"}) {
            EXPECT_FALSE(ContentTypeDetector::_test_patternFinds(index, row)) << index << ": " << row;
            EXPECT_FALSE(ContentTypeDetector::_test_patternAdmits(index, row)) << index << ": " << row;
        }
    }
}

TEST(SensitivityScanTest, BadgeTexts) {
    EXPECT_EQ(ContentTypeDetector::badgeText(SensitivityIndicator::high), "Sensitive");
    EXPECT_EQ(ContentTypeDetector::badgeText(SensitivityIndicator::medium), "API Key");
}

// The memory is process-wide: each test starts it empty and uses ids of its own.
class SensitivityCacheTest : public ::testing::Test {
protected:
    // Emptied before and after: before, so that counts start from nothing, and after, so that no
    // made-up level stays behind for a later test in the same process.
    void SetUp() override { ContentTypeDetector::_test_emptySensitivityCache(); }
    void TearDown() override { ContentTypeDetector::_test_emptySensitivityCache(); }

    // A scan that counts its runs and answers `answer`.
    ContentTypeDetector::SensitivityScan countingScan(Level answer) {
        return [this, answer](std::string_view text) {
            ++scans;
            lastScannedLength = text.size();
            return answer;
        };
    }

    int scans = 0;
    // Counted in bytes, which equals characters just for ASCII texts such as the ones that read
    // it.
    std::size_t lastScannedLength = 0;
};

// The second call must find the stored "nothing" and not take it for a missing entry, or each
// harmless clip would be scanned again whenever it is asked about.
TEST_F(SensitivityCacheTest, SameStartIsScannedOnceAbsentLevelsIncluded) {
    const auto scan = countingScan(none);
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.blank", "   ", scan), none);
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.blank", "   ", scan), none);
    EXPECT_EQ(scans, 1);
    // Keyed by clip: the same text under another id is scanned for that clip.
    ContentTypeDetector::sensitivityLevel("cache.blank.other", "   ", scan);
    EXPECT_EQ(scans, 2);
}

// Each call passes a scan with a different answer, so the returned level tells whether it came
// from that scan or from memory.
TEST_F(SensitivityCacheTest, EditWithinTheFirstFiveThousandCharactersScansAgain) {
    const std::string original = std::string(6000, 'a');
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.edit", original, countingScan(none)), none);
    EXPECT_EQ(lastScannedLength, 5000u);

    std::string editedEarly = original;
    // Index 4999 is the last character inside the limit, so this edit must cause a second scan.
    editedEarly[4999] = 'b';
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.edit", editedEarly, countingScan(high)), high);
    EXPECT_EQ(scans, 2);

    std::string editedLate = editedEarly;
    // Index 5000 is the first character past the limit. Neither this change nor the added length
    // may count as an edit.
    editedLate[5000] = 'c';
    editedLate += " more text";
    // Beyond the first 5000 characters: the remembered level stands, no scan.
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.edit", editedLate, countingScan(medium)), high);
    EXPECT_EQ(scans, 2);
}

// No scan is passed here, so the real one runs. A key placed right after 5000 other characters
// goes unseen, while the same key at the front is found.
TEST_F(SensitivityCacheTest, RealScanSeesOnlyTheFirstFiveThousandCharacters) {
    const std::string key = joined({"-----", "BEGIN ", "PRIVATE KEY", "-----"});
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.late-key", std::string(5000, 'x') + key), none);
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.early-key", key + std::string(5000, 'x')), high);
    // Characters, not bytes: 4000 two-byte letters leave room for the key.
    std::string accented;
    // These letters take 8000 bytes, so a cut at 5000 bytes would lose the key. Counted in
    // characters, the 27-character key ends at 4027.
    for (int i = 0; i < 4000; ++i) accented += "\xC3\xA9";
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel("cache.accented", accented + key), high);

    // The overload for an item takes the id and the text from the item itself.
    VelmoraItem item;
    item.id = "cache.item";
    item.content = "SSN 123-45-6789";
    EXPECT_EQ(ContentTypeDetector::sensitivityLevel(item), high);
}

TEST_F(SensitivityCacheTest, EmptiedWholeAtTenThousandClips) {
    const auto scan = countingScan(none);
    ContentTypeDetector::sensitivityLevel("cache.first", "first", scan);
    // Starts at 1 because "cache.first" already fills one place: 1 + 9999 entries make the memory
    // exactly full.
    for (std::size_t i = 1; i < ContentTypeDetector::sensitivityCacheCapacity; ++i) {
        ContentTypeDetector::sensitivityLevel("cache.fill." + std::to_string(i), "text", scan);
    }
    EXPECT_EQ(ContentTypeDetector::_test_sensitivityCacheCount(), 10'000u);
    const int scansWhenFull = scans;
    // Still remembered while the memory holds exactly 10,000.
    ContentTypeDetector::sensitivityLevel("cache.first", "first", scan);
    EXPECT_EQ(scans, scansWhenFull);

    // One more clip than fits drops all entries and then stores the newcomer, so the count falls
    // from 10,000 to 1. The first clip has to be scanned again, which makes two scans since the
    // full mark, and the newcomer is then answered from memory.
    ContentTypeDetector::sensitivityLevel("cache.newcomer", "new", scan);
    EXPECT_EQ(ContentTypeDetector::_test_sensitivityCacheCount(), 1u);
    ContentTypeDetector::sensitivityLevel("cache.first", "first", scan);
    EXPECT_EQ(scans, scansWhenFull + 2);
    ContentTypeDetector::sensitivityLevel("cache.newcomer", "new", scan);
    EXPECT_EQ(scans, scansWhenFull + 2);
}

// Four threads share 50 ids, so first scans and remembered answers mix across threads. Since 50 is
// even, i and i % 50 are both even or both odd, and each id keeps one text throughout.
TEST_F(SensitivityCacheTest, ThreadsAskingAtOnceAgree) {
    const std::string github = joined({"gh", "o_", keyBody(40, 11)});
    std::vector<std::thread> threads;
    std::atomic<int> mediums{0};
    for (int t = 0; t < 4; ++t) {
        // The thread number is copied because the loop goes on changing it, while the key and the
        // counter are shared by reference and outlive the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string id = "cache.thread." + std::to_string(i % 50);
                const std::string content = (i % 2 == 0 ? github : "plain words ") + std::to_string(i % 50);
                const Level level = ContentTypeDetector::sensitivityLevel(id, content);
                if (i % 2 == 0 && level == medium) mediums.fetch_add(1);
                if (i % 2 == 1 && level != none) ADD_FAILURE() << "thread " << t << " clip " << i;
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    // Half of each thread's 200 rounds use a key, giving 100 per thread. The joins come first, so
    // the total is final when read.
    EXPECT_EQ(mediums.load(), 4 * 100);
}

} // namespace
} // namespace velmora
