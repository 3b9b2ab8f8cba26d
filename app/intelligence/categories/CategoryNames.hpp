#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace velmora {

// The bounds every category label and list keeps, and the one way labels are
// compared. A label is stored and written into clip payloads as UTF-8; the
// payload's padded slot holds at most `maxLabelBytes` bytes and no zero byte.
struct CategoryNames {
    // User categories kept at once.
    static constexpr std::size_t maxUserCategories = 12;
    // Rules enabled at once; only the first this many enabled rules are evaluated.
    static constexpr std::size_t maxEnabledRules = 32;
    static constexpr std::size_t maxLabelBytes = 96;
    // The classifiers' catch-all label; no rule files into it.
    static constexpr std::string_view otherLabel{"Other"};

    // Category names are the same when they differ only in letter case.
    static bool equalIgnoringCase(std::string_view a, std::string_view b);
    // Not empty, at most maxLabelBytes bytes of UTF-8 and no zero byte.
    static bool fitsLabelSlot(std::string_view label);
    // `text` without white space and newlines at either end.
    static std::string trimmed(std::string_view text);
};

} // namespace velmora
