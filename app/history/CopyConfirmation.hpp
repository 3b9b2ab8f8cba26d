#pragma once

#include "app/history/CopyOutcome.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace velmora {

class DateFormatter;
class UserDefaults;

// The status item's feedback for a copy outcome and the texts that describe it.
class CopyConfirmation {
public:
    struct Switches {
        bool confirmSaved = true;
        bool playSound = false;
    };

    struct Feedback {
        bool showsSavedMark = false;
        bool marksIconUntilSeen = false;
        std::optional<std::string> announcement;
        int announcementPriority = 50; // medium 50, high 90
        std::optional<std::string> sound;
        bool operator==(const Feedback&) const = default;
    };

    static constexpr int mediumPriority = 50;
    static constexpr int highPriority = 90;
    static constexpr const char* confirmSavedCopiesKey = "confirmSavedCopies";
    static constexpr const char* copyFeedbackSoundKey = "copyFeedbackSound";

    static Switches switches(const UserDefaults& defaults);
    static Feedback feedback(const CopyOutcome& outcome, bool confirmSaved, bool playSound);
    static std::string failedAnnouncement(CopyFailure failure);
    static std::string failureMessage(CopyFailure failure);
    // The same told of `count` copies made before the newest one, which was saved:
    // "3 earlier copies weren't saved: " (or "1 earlier copy wasn't saved: ") and the reason words.
    static std::string earlierCopiesNotSavedMessage(CopyFailure failure, std::int64_t count);

    struct Notice {
        std::string title;
        std::string message;
        bool operator==(const Notice&) const = default;
    };
    // The desktop notification told once when a flood of clipboard changes is held back.
    static Notice heldBackNotice();
    // The desktop notification told once when copies start failing for `failure`.
    static Notice notSavedNotice(CopyFailure failure);
    // The status menu's line about the last copy; none for a copy skipped while paused.
    // `timeFormatter` formats the time (no date, the locale's short time style).
    static std::optional<std::string> lastCopyTitle(const CopyOutcomeRecord& record, const DateFormatter& timeFormatter);
};

} // namespace velmora
