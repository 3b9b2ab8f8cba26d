#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

struct VelmoraItem;

// How sensitive a secret clip's content looks: a private key or a personal number
// ("Sensitive") or a provider's API key or token ("API Key"). Absent: no badge.
enum class SensitivityIndicator { high, medium };

// Gives the security badge of a clip's content and remembers it per clip, so rows,
// which are rebuilt often, do not rescan. It does not decide whether a clip is a
// secret; it gives a level for any text.
//
// The memory is process-wide and safe from any thread: rows ask on the main thread,
// the view model's row warm-up fills it from the background. An entry holds a
// fingerprint of the clip's first 5000 characters, so an edit within them scans
// again and an edit beyond them does not. Two threads asking for the same new clip
// may both scan it; both get the same level. The memory is emptied whole when it
// reaches 10,000 clips.
namespace ContentTypeDetector {

using SensitivityScan = std::function<std::optional<SensitivityIndicator>(std::string_view)>;

// Only this many characters of a clip are scanned or fingerprinted.
inline constexpr std::size_t scannedCharacterLimit = 5000;
// The memory is emptied before a new entry once it holds this many.
inline constexpr std::size_t sensitivityCacheCapacity = 10'000;

// The level of the clip `id` with `content`: remembered when its first 5000 characters
// are unchanged, else `scan` of them (by default sensitivityLevelFor), then remembered.
std::optional<SensitivityIndicator> sensitivityLevel(const std::string& id, std::string_view content);
std::optional<SensitivityIndicator> sensitivityLevel(const std::string& id, std::string_view content,
                                                     const SensitivityScan& scan);
std::optional<SensitivityIndicator> sensitivityLevel(const VelmoraItem& item);

// The scan itself, over the text trimmed of white space and newlines; the first test that
// holds decides: a PEM private-key block, a number shaped like a social security number,
// a payment-card-shaped run of 13 to 19 digits (with more than 12 numeric characters in
// the whole text) give high; an AWS, GitHub, Stripe, Google or Slack key shape gives
// medium; else none. A regular expression that runs out of time counts as no match.
std::optional<SensitivityIndicator> sensitivityLevelFor(std::string_view text);

// "Sensitive" for high, "API Key" for medium.
std::string_view badgeText(SensitivityIndicator level);

// For tests: the patterns of sensitivityLevelFor in the order tried (the social security
// number, the card number, then the keys), whether what a pattern's matches hold lies in
// a text (it runs only where it does) and whether the pattern itself finds a match.
std::size_t _test_patternCount();
bool _test_patternAdmits(std::size_t index, std::string_view text);
bool _test_patternFinds(std::size_t index, std::string_view text);

// For tests: how many clips the memory holds now, and emptying it.
std::size_t _test_sensitivityCacheCount();
void _test_emptySensitivityCache();

} // namespace ContentTypeDetector

} // namespace velmora
