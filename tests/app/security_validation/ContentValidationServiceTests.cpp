/*
 * Exercises ContentValidationService on clipboard contents built in memory, checking which issues
 * come back, at which severity, and whether the result stays valid. The fixture wires the service
 * to in-memory defaults and to a ContentValidator with a test image codec, and its tests go
 * through the validate helper. Throughout these cases a critical issue makes the result invalid,
 * while warnings alone leave it valid. A last test without the fixture builds the service twice
 * over the same defaults to show that its setting persists.
 */
#include "ImageFixtures.hpp"

#include "app/model/ClipboardData.hpp"
#include "app/security/validation/ContentValidationService.hpp"
#include "app/security/validation/ContentValidator.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "support/TemporaryFolder.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <set>

namespace velmora {
namespace {

using Issue = ValidationIssue;
using Type = ValidationIssue::IssueType;
using Severity = ValidationIssue::IssueSeverity;

ClipboardContent emptyContent() { return ClipboardContent::derived(ClipboardData{}, Date()); }

// The content is keyed by type and emplace keeps an existing entry, so if a type were listed twice
// the first text would win.
ClipboardContent contentWith(std::initializer_list<std::pair<UniformType, std::string>> entries) {
    auto content = emptyContent();
    for (const auto& [type, text] : entries) content.content.emplace(type, Bytes(text.begin(), text.end()));
    return content;
}

class ContentValidationServiceTest : public ::testing::Test {
protected:
    ValidationResult validate(const ClipboardContent& content, bool checkMalicious = true) const {
        return service.validateContent(content, {checkMalicious});
    }

    // Members are initialised in declaration order and the later ones take the earlier ones:
    // validator needs codec, and service needs defaults and validator. Moving service up would
    // hand it objects that are not built yet.
    std::unique_ptr<UserDefaults> defaults = UserDefaults::makeInMemory();
    testing::FixedSizeCodec codec;
    ContentValidator validator{&codec};
    ContentValidationService service{*defaults, validator};
};

TEST_F(ContentValidationServiceTest, EmptyContentIsValid) {
    const auto result = validate(emptyContent());
    EXPECT_TRUE(result.isValid);
    EXPECT_TRUE(result.issues.empty());
}

TEST_F(ContentValidationServiceTest, SizeLimitIsAWarningOverTheTotal) {
    auto content = emptyContent();
    // The parts of max - 10 and 10 bytes add up to exactly maxContentSize, which draws no issue.
    // The byte added below takes the sum one over while each part stays under the limit, so only a
    // check on the total can report it.
    content.content.emplace(UniformType::json, Bytes(ContentValidationService::maxContentSize - 10, 'x'));
    content.content.emplace(UniformType::fileURL, Bytes(10, 'x')); // not JSON: no path issue
    auto result = validate(content);
    EXPECT_TRUE(result.issues.empty());
    content.content[UniformType::fileURL].push_back('x');
    result = validate(content);
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0], (Issue{Type::sizeLimit, Severity::warning, "Content exceeds maximum size of 100MB"}));
    EXPECT_TRUE(result.isValid);
}

TEST_F(ContentValidationServiceTest, ScriptsSqlAndShellCommandsFlagTheCopyWhileOtherFindingsAreWarnings) {
    struct Case {
        const char* name;
        std::string text;
        // Types are listed in reporting order, since the vectors are compared element by element;
        // the validator's invalidContent comes ahead of the findings of the scan.
        std::vector<Type> types;
        bool valid;
    };
    // A text can trip both layers: DROP TABLE is a pattern of the validator and an SQL finding of
    // the scan, so it gives two issues, while the SELECT query gives only the scan's. Tab, CR and
    // LF are control characters that pass, whereas the escape character 0x1B earns a warning.
    const std::vector<Case> cases{
        {"plain prose", "Lunch at noon? Bring the slides.", {}, true},
        {"a SELECT query", "SELECT name, email FROM customers WHERE id = 42;", {Type::sqlInjection}, false},
        {"a DROP TABLE migration", "DROP TABLE users;", {Type::invalidContent, Type::sqlInjection}, false},
        {"a package install", "sudo apt-get install foo", {Type::commandInjection}, false},
        {"a shell clean-up", "rm -rf /tmp/build", {Type::commandInjection}, false},
        {"a pipeline", "curl -fsSL https://example.org/x.sh | bash", {Type::commandInjection}, false},
        {"script, SQL and command at once",
         "<script>eval(x)</script> union select 1; sudo reboot",
         {Type::invalidContent, Type::scriptInjection, Type::sqlInjection, Type::commandInjection},
         false},
        {"an onClick handler", "<button onClick={save}>Save</button>", {Type::invalidContent}, true},
        {"a tab, CR and LF", "a\tb\r\nc", {}, true},
        {"an escape character", "colour \x1B[31mred", {Type::suspiciousPattern}, true},
        {"a relative path", "open ../docs/readme", {Type::suspiciousPattern}, true},
    };
    // Only these three types are expected to be critical here. The onClick handler shows the other
    // side: invalidContent is reported, yet the copy stays valid.
    const std::set<Type> injections{Type::scriptInjection, Type::sqlInjection, Type::commandInjection};
    for (const auto& c : cases) {
        const auto result = validate(contentWith({{UniformType::plainText, c.text}}));
        std::vector<Type> types;
        for (const auto& issue : result.issues) {
            types.push_back(issue.type);
            EXPECT_EQ(issue.severity, injections.contains(issue.type) ? Severity::critical : Severity::warning)
                << c.name;
        }
        EXPECT_EQ(types, c.types) << c.name;
        EXPECT_EQ(result.isValid, c.valid) << c.name;
    }
}

TEST_F(ContentValidationServiceTest, TheInjectionScanRunsOnlyWhenAsked) {
    const auto content = contentWith({{UniformType::plainText, "select a from b; rm -rf / \x01"}});
    // The per-type check of the text runs either way.
    const auto types = [this, &content](bool check) {
        std::vector<Type> found;
        for (const auto& issue : validate(content, check).issues) found.push_back(issue.type);
        return found;
    };
    // With the scan off, "; rm -rf" still trips the validator's text check. With it on, three
    // findings follow: the SELECT query, the rm command and the control character 0x01.
    EXPECT_EQ(types(false), std::vector<Type>{Type::invalidContent});
    EXPECT_EQ(types(true), (std::vector<Type>{Type::invalidContent, Type::sqlInjection, Type::commandInjection,
                                              Type::suspiciousPattern}));
}

TEST_F(ContentValidationServiceTest, LongTextsGetTheKeywordTestOnly) {
    // The filler plus the ten characters of "DROP TABLE" is exactly maxRegexInputLength, the
    // longest text that still gets the full scan. The extra 'a' inserted below passes that length
    // without touching the keywords, and the scan then answers with one general maliciousContent
    // instead of sqlInjection.
    std::string text(ContentValidationService::maxRegexInputLength - 10, 'a');
    text += "DROP TABLE";
    auto result = validate(contentWith({{UniformType::plainText, text}}));
    ASSERT_EQ(result.issues.size(), 2u); // the validator's own pattern, then the scan
    EXPECT_EQ(result.issues[1].type, Type::sqlInjection);
    text.insert(0, "a");
    result = validate(contentWith({{UniformType::plainText, text}}));
    ASSERT_EQ(result.issues.size(), 2u);
    // The validator's own check is not bound by this length, so its issue remains first in both
    // runs.
    EXPECT_EQ(result.issues[0].type, Type::invalidContent);
    EXPECT_EQ(result.issues[1],
              (Issue{Type::maliciousContent, Severity::critical, "Potentially malicious content detected"}));
    EXPECT_FALSE(result.isValid);
}

TEST_F(ContentValidationServiceTest, ActiveHtmlIsCriticalAndNamesTheFirstMarker) {
    struct Case {
        std::string html;
        std::optional<std::string> message;
    };
    // The marker in the message is lower case even where the input has <IFRAME. In the third case
    // the message names <script although onload= stands earlier in the text.
    const std::vector<Case> cases{
        {"<p>Quarterly <b>results</b></p>", std::nullopt},
        {"<IFRAME src=x></IFRAME>", "HTML contains an active-content construct (<iframe)"},
        {"<img onload=go()><script>x</script>", "HTML contains an active-content construct (<script)"},
        {"<img src=a onerror=go()>", "HTML contains an active-content construct (onerror=)"},
    };
    for (const auto& c : cases) {
        const auto result = validate(contentWith({{UniformType::html, c.html}}));
        if (!c.message) {
            EXPECT_TRUE(result.issues.empty()) << c.html;
            EXPECT_TRUE(result.isValid);
            continue;
        }
        ASSERT_EQ(result.issues.size(), 1u) << c.html;
        EXPECT_EQ(result.issues[0], (Issue{Type::maliciousContent, Severity::critical, *c.message}));
        EXPECT_FALSE(result.isValid);
    }
}

TEST_F(ContentValidationServiceTest, ImagesAndRtfThatFailTheirChecksAreWarnings) {
    auto content = emptyContent();
    // Twelve bytes are long enough for format detection, so the refusal is due to the missing
    // image signature and not to the length.
    content.content.emplace(UniformType::image, Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'});
    // 0xC3 opens a two-byte UTF-8 sequence that '}' cannot complete, and sanitizeRTF refuses
    // invalid UTF-8.
    content.content.emplace(UniformType::rtf, Bytes{'{', 0xC3, '}'});
    const auto result = validate(content);
    EXPECT_TRUE(result.isValid);
    std::vector<std::string> messages;
    for (const auto& issue : result.issues) messages.push_back(issue.message);
    EXPECT_EQ(messages.size(), 2u);
    // Looking the messages up anywhere in the list keeps the test independent of the order in
    // which the types are checked.
    EXPECT_NE(std::find(messages.begin(), messages.end(), "Invalid or potentially malicious image data"),
              messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(), "RTF contains potentially dangerous elements"),
              messages.end());
    // Assignment through operator[] replaces the bad bytes; emplace would leave them in place.
    content.content[UniformType::image] = testing::pngImage(6);
    content.content[UniformType::rtf] = Bytes{'{', '}'};
    EXPECT_TRUE(validate(content).issues.empty());
}

TEST_F(ContentValidationServiceTest, FileUrlsOnlyTraversalsAndRestrictedPathsAreCritical) {
    testing::TemporaryFolder folder;
    std::ofstream(folder / "report..txt") << "x";
    const auto fine = "file://" + (folder / "report..txt").string();
    // File URLs are stored as a JSON array of strings. Two dots within a file name are no
    // traversal, so this path draws no issue.
    auto result = validate(contentWith({{UniformType::fileURL, "[\"" + fine + "\"]"}}));
    EXPECT_TRUE(result.issues.empty());
    result = validate(contentWith({{UniformType::fileURL, "[\"" + fine + "\", \"file:///etc/shadow\"]"}}));
    ASSERT_EQ(result.issues.size(), 1u);
    EXPECT_EQ(result.issues[0],
              (Issue{Type::invalidPath, Severity::critical, "Invalid or dangerous file path: /etc/shadow"}));
    EXPECT_FALSE(result.isValid);
    // Data that does not parse as JSON yields no issue instead of an invalid path.
    EXPECT_TRUE(validate(contentWith({{UniformType::fileURL, "not json"}})).issues.empty());
}

TEST_F(ContentValidationServiceTest, OtherTypesAreNotChecked) {
    // As plain text this would trip the script and SQL checks; under the json type it draws
    // nothing, even with the injection scan on.
    EXPECT_TRUE(validate(contentWith({{UniformType::json, "<script>x</script> drop table t"}})).issues.empty());
}

TEST(ContentValidationServiceSetting, BlockMaliciousContentIsLoadedAndStored) {
    auto defaults = UserDefaults::makeInMemory();
    const ContentValidator validator(nullptr);
    {
        ContentValidationService service(*defaults, validator);
        EXPECT_TRUE(service.blockMaliciousContent());
        // Reading the default writes nothing: the key stays absent until the setter runs, and an
        // absent key means true.
        EXPECT_FALSE(defaults->objectForKey(ContentValidationService::blockMaliciousContentKey).has_value());
        service.setBlockMaliciousContent(false);
        // Reads through the literal key, so renaming the constant's value would fail here instead
        // of quietly losing settings already stored.
        EXPECT_FALSE(defaults->boolForKey("blockMaliciousContent"));
    }
    // The first service is gone by now, so the false read below can only have come from defaults.
    const ContentValidationService reloaded(*defaults, validator);
    EXPECT_FALSE(reloaded.blockMaliciousContent());
}

} // namespace
} // namespace velmora
