#include "app/popup/ContentTypeDetector.hpp"

#include "app/model/VelmoraItem.hpp"
#include "app/security/secrets/GatedPattern.hpp"
#include "app/search/SeededHasher.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/RegexError.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/Mutex.hpp"

#include <array>
#include <cstdint>
#include <unordered_map>
#include <utility>

namespace velmora::ContentTypeDetector {

namespace {

const Logger& sensitivityLogger() {
    static const Logger logger("ContentTypeDetector");
    return logger;
}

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

// A sensitivity pattern's search that gave up (out of time or stack) counts as no match.
void sensitivityPatternGaveUp(const RegexError& error) {
    sensitivityLogger().notice("A sensitivity pattern gave up: {}", {LogValue::makePublic(error.what())});
}

PatternRequirement withDigits(std::size_t minimumBytes, PatternRequirement::Literals literals, std::size_t digits) {
    PatternRequirement requirement(minimumBytes, std::move(literals));
    requirement.digitsOrWide = digits;
    return requirement;
}

// In the order they are tried: the social security number, the card number, then the
// AWS access key id, GitHub token (personal, OAuth or server-to-server), Stripe secret
// key, Google API key and Slack token shapes, with no word boundaries around the keys,
// so a key inside a longer run still counts.
// Each is compiled on its first need: a launch whose rows hold none of what the patterns
// need compiles none of them.
const std::array<GatedPattern, 7>& patterns() {
    static const std::array<GatedPattern, 7> list{{
        {R"re(\b\d{3}-\d{2}-\d{4}\b)re", withDigits(3 + 1 + 2 + 1 + 4, {{"-"}}, 9)},
        {R"re(\b(?:\d[ -]*?){13,19}\b)re", withDigits(13, {}, 13)},
        {R"re(AKIA[A-Z0-9]{16})re", PatternRequirement(4 + 16, {{"AKIA"}})},
        {R"re(gh[pos]_[A-Za-z0-9_]{36,})re", PatternRequirement(4 + 36, {{"ghp_", "gho_", "ghs_"}})},
        {R"re(sk_(?:live|test)_[A-Za-z0-9]{24,})re",
         PatternRequirement(8 + 24, {{"sk_live_", "sk_test_"}})},
        {R"re(AIza[0-9A-Za-z_\-]{35})re", PatternRequirement(4 + 35, {{"AIza"}})},
        {R"re(xox[baprs]-[A-Za-z0-9\-]{10,})re",
         PatternRequirement(5 + 10, {{"xoxb-", "xoxa-", "xoxp-", "xoxr-", "xoxs-"}})},
    }};
    return list;
}

constexpr std::size_t socialSecurity = 0;
constexpr std::size_t paymentCard = 1;
constexpr std::size_t firstProviderKey = 2;

// Whether the pattern finds a match in the text, trying it only where its matches can lie.
bool finds(std::size_t index, std::string_view text) {
    return patterns()[index].finds(text, sensitivityPatternGaveUp);
}

std::size_t numericCharacterCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t offset = 0; offset < text.size();) {
        if (Text::hasNumericType(Text::nextCodePoint(text, offset))) ++count;
    }
    return count;
}

bool holdsPrivateKeyBlock(std::string_view text) {
    return text.find("-----BEGIN") != std::string_view::npos && text.find("PRIVATE KEY") != std::string_view::npos;
}

} // namespace

std::optional<SensitivityIndicator> sensitivityLevelFor(std::string_view text) {
    const std::string trimmed = Text::trimmingSpacesAndNewlines(text);
    if (trimmed.empty()) return std::nullopt;
    if (holdsPrivateKeyBlock(trimmed)) return SensitivityIndicator::high;
    if (finds(socialSecurity, trimmed)) return SensitivityIndicator::high;
    if (finds(paymentCard, trimmed) && numericCharacterCount(trimmed) > 12) return SensitivityIndicator::high;
    for (std::size_t index = firstProviderKey; index < patterns().size(); ++index) {
        if (finds(index, trimmed)) return SensitivityIndicator::medium;
    }
    return std::nullopt;
}

bool _test_patternAdmits(std::size_t index, std::string_view text) { return patterns().at(index).holds().admits(text); }

bool _test_patternFinds(std::size_t index, std::string_view text) {
    return patterns().at(index).searches(text, sensitivityPatternGaveUp);
}

std::size_t _test_patternCount() { return patterns().size(); }

std::optional<SensitivityIndicator> sensitivityLevel(const std::string& id, std::string_view content,
                                                     const SensitivityScan& scan) {
    const std::string start = Text::prefix(content, scannedCharacterLimit);
    const std::uint64_t fingerprint = fingerprintOf(start);
    SensitivityCache& cache = sensitivityCache();
    {
        MutexLock guard(cache.lock);
        const auto found = cache.entries.find(id);
        if (found != cache.entries.end() && found->second.fingerprint == fingerprint) return found->second.level;
    }
    const std::optional<SensitivityIndicator> level = scan ? scan(start) : sensitivityLevelFor(start);
    {
        MutexLock guard(cache.lock);
        // Emptied whole, not entry by entry; the table keeps its buckets.
        if (cache.entries.size() >= sensitivityCacheCapacity) cache.entries.clear();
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
