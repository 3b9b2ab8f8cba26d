#pragma once

#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace velmora {

// What one reply of the account service said about the account's deletion.
class PendingDeletionObservation {
public:
    enum class Kind {
        scheduled, // the account is scheduled for deletion at date()
        unknown,   // the reply said nothing usable: keep what is known
        none,      // the account is not scheduled for deletion
    };

    static PendingDeletionObservation scheduled(Date date) { return PendingDeletionObservation(Kind::scheduled, date); }
    static PendingDeletionObservation unknown() { return PendingDeletionObservation(Kind::unknown, Date()); }
    static PendingDeletionObservation none() { return PendingDeletionObservation(Kind::none, Date()); }

    Kind kind() const { return kind_; }
    // The scheduled time; only meaningful for `scheduled`.
    Date date() const { return date_; }

    // The same case and, for `scheduled`, the same date.
    friend bool operator==(const PendingDeletionObservation& lhs, const PendingDeletionObservation& rhs) {
        return lhs.kind_ == rhs.kind_ && (lhs.kind_ != Kind::scheduled || lhs.date_ == rhs.date_);
    }

    // Trimmed of white space and line breaks, read as an ISO 8601 internet
    // date-time with fractional seconds, else without; none for no text, an
    // empty one or one that reads neither way.
    static std::optional<Date> parseISO8601(const std::optional<std::string>& text);
    // The response header "Velmora-Pending-Deletion": absent or blank is
    // unknown, "none" in any letter case is none, a date is scheduled, anything
    // else unknown.
    static PendingDeletionObservation parseHeader(const std::optional<std::string>& value);
    // A member of a JSON reply (nullptr when the member is absent): absent is
    // unknown, null is none, a string with a date is scheduled, any other value
    // unknown.
    static PendingDeletionObservation parseJSONValue(const nlohmann::json* value);

    static constexpr const char* headerName = "Velmora-Pending-Deletion";

private:
    PendingDeletionObservation(Kind kind, Date date) : kind_(kind), date_(date) {}

    Kind kind_;
    Date date_;
};

} // namespace velmora
