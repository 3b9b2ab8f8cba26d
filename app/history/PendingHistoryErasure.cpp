/*
 * Writes an owed erasure as a JSON object and reads it back strictly, so that a damaged record
 * gives none instead of an erasure with guessed flags.
 */
#include "app/history/PendingHistoryErasure.hpp"

#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

std::string OwedHistoryErasureRecord::encode() const {
    nlohmann::json object = {{"preservePinned", erasure.preservePinned},
                             {"payloadsErasedByWipe", erasure.payloadsErasedByWipe},
                             {"indexDigest", indexDigest}};
    return object.dump();
}

std::optional<OwedHistoryErasureRecord> OwedHistoryErasureRecord::decode(std::string_view text) {
    const std::optional<nlohmann::json> parsed = JSONReading::parseIfValid(text);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& object = *parsed;
    const auto preserve = object.find("preservePinned");
    const auto wiped = object.find("payloadsErasedByWipe");
    const auto digest = object.find("indexDigest");
    // The type is checked before get, which would throw on a mismatch; a missing key is not filled
    // from the struct's default.
    if (preserve == object.end() || !preserve->is_boolean()) return std::nullopt;
    if (wiped == object.end() || !wiped->is_boolean()) return std::nullopt;
    if (digest == object.end() || !digest->is_string()) return std::nullopt;
    // Both flags are bool, so swapping them here would still compile: preservePinned comes first,
    // as declared.
    return OwedHistoryErasureRecord{{preserve->get<bool>(), wiped->get<bool>()}, digest->get<std::string>()};
}

} // namespace velmora
