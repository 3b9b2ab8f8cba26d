#pragma once

#include "app/model/ClipboardContent.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/runtime/Published.hpp"

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

class ContentValidator;
class UserDefaults;

struct ValidationIssue {
    enum class IssueType {
        maliciousContent,
        scriptInjection,
        sqlInjection,
        commandInjection,
        suspiciousPattern,
        invalidFormat,
        invalidContent,
        invalidPath,
        sizeLimit,
    };
    enum class IssueSeverity { info, warning, critical };

    IssueType type = IssueType::invalidContent;
    IssueSeverity severity = IssueSeverity::warning;
    std::string message = {};

    bool operator==(const ValidationIssue&) const = default;
};

struct ValidationResult {
    // True exactly when no issue is critical.
    bool isValid = true;
    // In the order they were raised.
    std::vector<ValidationIssue> issues = {};

    bool hasCriticalIssue() const;
};

// Checks a copy that capture is about to keep: the size of all its
// representations together, each representation by its type through the
// content validator, and, when asked, the plain text for injection-shaped
// text. It blocks, changes and stores nothing; the only state it keeps is
// the "blockMaliciousContent" setting, which decides whether that scan runs.
//
// What the injection scan finds in plain text (a script, an SQL statement, a
// shell command) is critical, like active content in HTML and a file path
// that reaches where it must not: the copy is flagged, and capture records a
// warning in the audit log and keeps the copy all the same. Validation never
// stops a copy from being saved.
//
// validateContent may run on any thread; the setting belongs to the main executor.
class ContentValidationService {
public:
    struct Settings {
        bool checkMaliciousContent = true;
    };

    static constexpr std::size_t maxContentSize = 104'857'600;
    static constexpr std::size_t maxRegexInputLength = 10'000;
    static constexpr const char* blockMaliciousContentKey = "blockMaliciousContent";

    ContentValidationService(UserDefaults& defaults, const ContentValidator& validator);

    bool blockMaliciousContent() const { return blockMaliciousContent_.get(); }
    // Publishes the value, then stores it under "blockMaliciousContent".
    void setBlockMaliciousContent(bool value);
    [[nodiscard]] Subscription observeBlockMaliciousContent(Executor& deliverOn,
                                                            std::function<void(const bool&)> callback);

    ValidationResult validateContent(const ClipboardContent& content, Settings settings) const;

    // Internal steps, open for tests.
    bool exceedsSizeLimit(const ClipboardContent& content) const;
    std::vector<ValidationIssue> validateDataType(const UniformType& type, const Bytes& data) const;
    std::vector<ValidationIssue> detectMaliciousContent(const ClipboardContent& content) const;
    bool performBasicMaliciousCheck(std::string_view text) const;
    static bool containsSuspiciousPatterns(std::string_view text);

private:
    struct PatternList {
        std::vector<Regex> regexes;
        std::vector<std::string> patterns;
    };
    // The injection patterns, compiled with the first copy scanned (a launch scans none).
    struct InjectionPatterns {
        PatternList script;
        PatternList sql;
        PatternList command;
    };
    static PatternList compile(std::initializer_list<const char*> patterns, bool dotMatchesLineSeparators);
    const InjectionPatterns& injectionPatterns() const;
    bool anyMatches(const PatternList& list, std::string_view text) const;
    void loadSettings();

    UserDefaults& defaults_;
    const ContentValidator& validator_;
    Published<bool> blockMaliciousContent_{true};
    mutable std::once_flag injectionPatternsMade_;
    mutable std::unique_ptr<const InjectionPatterns> injectionPatterns_;
    Logger logger_{"ContentValidation"};
};

} // namespace velmora
