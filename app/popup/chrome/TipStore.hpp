#pragma once

#include "platform/foundation/Dates.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

class UserDefaults;

// The in-app tips' memory, kept in the user's defaults so it outlives the
// process: each tip's rule parameters, how often it was shown, whether it was
// put away for good, and a log of the events donated to it.
//
// Keys: a parameter under its own identifier ("+hasRapidMultiCopyBurst");
// "<tip>.invalidated" and "<tip>.invalidationReason"; "<tip>.displayCount";
// "<event>.donationCount" and "<event>.lastDonation".
// Main thread only, like the defaults it writes.
class TipStore {
public:
    enum class InvalidationReason { actionPerformed, tipClosed };

    explicit TipStore(UserDefaults& defaults) : defaults_(defaults) {}

    // A Boolean rule parameter; false until set.
    bool parameter(const std::string& identifier) const;
    void setParameter(const std::string& identifier, bool value);

    // A tip put away for good never shows again, whatever its rules say.
    bool isInvalidated(const std::string& tip) const;
    std::optional<InvalidationReason> invalidationReason(const std::string& tip) const;
    // The first reason given is the one kept.
    void invalidate(const std::string& tip, InvalidationReason reason);

    std::int64_t displayCount(const std::string& tip) const;
    // The tip was put on screen once more.
    void recordDisplay(const std::string& tip);

    void donate(const std::string& event, Date at);
    std::int64_t donationCount(const std::string& event) const;
    std::optional<Date> lastDonation(const std::string& event) const;

    // A tip may show while it is not put away, has been shown fewer than
    // `maxDisplayCount` times (no limit when absent) and its rules hold.
    bool mayShow(const std::string& tip, std::optional<std::int64_t> maxDisplayCount, bool rulesHold) const;

    static const char* reasonName(InvalidationReason reason);

private:
    UserDefaults& defaults_;
};

} // namespace velmora
