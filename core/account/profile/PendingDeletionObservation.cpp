/*
 * Turns the deletion mark of a reply, whether it came as header text or as a JSON member, into one
 * of three cases. Both readers pass date text to parseISO8601 and end in unknown when it gives
 * nothing, so a malformed value is never taken for "not scheduled".
 */
#include "core/account/profile/PendingDeletionObservation.hpp"

#include "platform/foundation/Text.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

std::optional<Date> PendingDeletionObservation::parseISO8601(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const std::string trimmed = Text::trimmingSpacesAndNewlines(*text);
    if (trimmed.empty()) return std::nullopt;
    // Date::parseISO8601 reads the internet date-time both with a fraction of
    // the second and without one.
    return Date::parseISO8601(trimmed);
}

PendingDeletionObservation PendingDeletionObservation::parseHeader(const std::optional<std::string>& value) {
    if (!value) return unknown();
    const std::string trimmed = Text::trimmingSpacesAndNewlines(*value);
    if (trimmed.empty()) return unknown();
    if (Text::lowercased(trimmed) == "none") return none();
    if (const auto date = parseISO8601(trimmed)) return scheduled(*date);
    return unknown();
}

PendingDeletionObservation PendingDeletionObservation::parseJSONValue(const nlohmann::json* value) {
    if (value == nullptr) return unknown();
    if (value->is_null()) return none();
    // The word "none" means nothing special here: as a JSON string it fails the date parse and
    // ends as unknown.
    if (value->is_string()) {
        if (const auto date = parseISO8601(value->get<std::string>())) return scheduled(*date);
    }
    return unknown();
}

} // namespace velmora
