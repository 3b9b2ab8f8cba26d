/*
 * Rates text as high, medium or no sensitivity by fixed patterns, and remembers the rating per
 * item id. The calls that take an id cut the content to a prefix, fingerprint it and return the
 * cached level while the fingerprint matches; otherwise they scan that prefix and store the
 * result. The cache is one process-wide table whose map is touched only under its lock, while the
 * scan itself runs unlocked.
 */
#include "app/popup/list/ContentTypeDetector.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/search/SeededHasher.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/Regex.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Mutex.hpp"

#include <cstdint>
#include <vector>
#include <unordered_map>

namespace velmora::ContentTypeDetector {

namespace {

const Logger& sensitivityLogger() {
    static const Logger logger("ContentTypeDetector");
    return logger;
}

// An empty level is a real answer: the text was scanned and nothing was found. A miss shows as no
// entry or as a different fingerprint.
struct SensitivityCacheEntry {
    std::uint64_t fingerprint = 0;
    std::optional<SensitivityIndicator> level;
};

struct SensitivityCache {
    Mutex lock;
    std::unordered_map<std::string, SensitivityCacheEntry> entries GUARDED_BY(lock);
};

SensitivityCache& sensitivityCache() {
    static SensitivityCache cache;
    return cache;
}

// A seeded 64-bit hash of the bytes; fingerprints are compared only within one run.
std::uint64_t fingerprintOf(std::string_view bytes) {
    SeededHasher hasher;
    hasher.combine(bytes);
    return hasher.finalize();
}

// A search of the whole text; running out of time or stack counts as no match.
bool sensitivityPatternFinds(const Regex& pattern, std::string_view text) {
    // Catching here lets sensitivityLevelFor go on to its remaining patterns after one gives up.
    try {
        return pattern.firstMatch(text).has_value();
    } catch (const RegexError& error) {
        sensitivityLogger().notice("A sensitivity pattern gave up: {}", {LogValue::makePublic(error.what())});
        return false;
    }
}

const Regex& socialSecurityPattern() {
    static const Regex pattern(R"re(\b\d{3}-\d{2}-\d{4}\b)re");
    return pattern;
}

const Regex& paymentCardPattern() {
    // Spaces and hyphens may stand between digits, so 4111 1111 1111 1111 matches with 16 digits.
    // The word boundaries keep an unbroken run of 20 digits from matching on 19 of them.
    static const Regex pattern(R"re(\b(?:\d[ -]*?){13,19}\b)re");
    return pattern;
}

// AWS access key id, GitHub token (personal, OAuth or server-to-server), Stripe secret key,
// Google API key, Slack token, in that order; no word boundaries, so a key inside a longer
// run still counts.
const std::vector<Regex>& providerKeyPatterns() {
    static const std::vector<Regex> patterns = [] {
        std::vector<Regex> list;
        list.emplace_back(R"re(AKIA[A-Z0-9]{16})re");
        list.emplace_back(R"re(gh[pos]_[A-Za-z0-9_]{36,})re");
        list.emplace_back(R"re(sk_(?:live|test)_[A-Za-z0-9]{24,})re");
        list.emplace_back(R"re(AIza[0-9A-Za-z_\-]{35})re");
        list.emplace_back(R"re(xox[baprs]-[A-Za-z0-9\-]{10,})re");
        return list;
    }();
    return patterns;
}

std::size_t numericCharacterCount(std::string_view text) {
    std::size_t count = 0;
    // nextCodePoint moves offset on, so the loop has no step of its own.
    for (std::size_t offset = 0; offset < text.size();) {
        if (Text::hasNumericType(Text::nextCodePoint(text, offset))) ++count;
    }
    return count;
}

bool holdsPrivateKeyBlock(std::string_view text) {
    // The two parts are looked for separately, so a key type between them, as in BEGIN RSA PRIVATE
    // KEY, still counts.
    return text.find("-----BEGIN") != std::string_view::npos && text.find("PRIVATE KEY") != std::string_view::npos;
}

} // namespace

std::optional<SensitivityIndicator> sensitivityLevelFor(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    // High checks come before medium ones: text holding both a social security number and a
    // provider key is rated high.
    if (holdsPrivateKeyBlock(trimmed)) return SensitivityIndicator::high;
    if (sensitivityPatternFinds(socialSecurityPattern(), trimmed)) return SensitivityIndicator::high;
    if (sensitivityPatternFinds(paymentCardPattern(), trimmed) && numericCharacterCount(trimmed) > 12) {
        return SensitivityIndicator::high;
    }
    for (const Regex& pattern : providerKeyPatterns()) {
        if (sensitivityPatternFinds(pattern, trimmed)) return SensitivityIndicator::medium;
    }
    return std::nullopt;
}

std::optional<SensitivityIndicator> sensitivityLevel(const std::string& id, std::string_view content,
                                                     const SensitivityScan& scan) {
    // Text past the limit is neither scanned nor fingerprinted, so a change there alone keeps the
    // cached level.
    const std::string start = Text::prefix(content, scannedCharacterLimit);
    const std::uint64_t fingerprint = fingerprintOf(start);
    SensitivityCache& cache = sensitivityCache();
    {
        // The lock ends with this block, so a slow scan does not hold up other threads. Two
        // threads may therefore scan the same id at once, and the later store wins.
        MutexLock guard(cache.lock);
        const auto found = cache.entries.find(id);
        if (found != cache.entries.end() && found->second.fingerprint == fingerprint) return found->second.level;
    }
    const std::optional<SensitivityIndicator> level = scan ? scan(start) : sensitivityLevelFor(start);
    {
        MutexLock guard(cache.lock);
        // Emptied whole, not entry by entry; the table keeps its buckets.
        if (cache.entries.size() >= sensitivityCacheCapacity) cache.entries.clear();
        // Replaces an older entry for the id; an insert that kept it would leave the old
        // fingerprint, and changed content would be scanned again on every call.
        cache.entries.insert_or_assign(id, SensitivityCacheEntry{fingerprint, level});
    }
    return level;
}

std::optional<SensitivityIndicator> sensitivityLevel(const std::string& id, std::string_view content) {
    return sensitivityLevel(id, content, SensitivityScan(&sensitivityLevelFor));
}

std::optional<SensitivityIndicator> sensitivityLevel(const VelmoraItem& item) {
    return sensitivityLevel(item.id, item.content);
}

std::string_view badgeText(SensitivityIndicator level) {
    switch (level) {
    case SensitivityIndicator::high: return "Sensitive";
    case SensitivityIndicator::medium: return "API Key";
    }
    // Reached only by a value outside the cases above, which then reads as the stronger badge.
    return "Sensitive";
}

std::size_t _test_sensitivityCacheCount() {
    SensitivityCache& cache = sensitivityCache();
    MutexLock guard(cache.lock);
    return cache.entries.size();
}

void _test_emptySensitivityCache() {
    SensitivityCache& cache = sensitivityCache();
    MutexLock guard(cache.lock);
    cache.entries.clear();
}

} // namespace velmora::ContentTypeDetector
