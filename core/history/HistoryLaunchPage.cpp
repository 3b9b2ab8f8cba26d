/*
 * Converts a list of ids to a sealed JSON object of the form {"ids": [...]} and back. Both
 * directions hand the same label bytes to the caller's callback, so a record sealed here must be
 * opened with that same label. Encryption itself is left to the callbacks.
 */
#include "core/history/HistoryLaunchPage.hpp"

#include "core/history/EnvelopeLabels.hpp"
#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

#include <stdexcept>

namespace velmora {

Bytes HistoryLaunchPage::seal(const std::vector<std::string>& ids, const HistoryStoreEnvelope::SealFunction& seal) {
    nlohmann::json list = nlohmann::json::array();
    // Ids past the limit are dropped without an error, because open() rejects a longer list: 250
    // ids in give a record of the first 200.
    for (std::size_t i = 0; i < ids.size() && i < maxIDs; ++i) list.push_back(ids[i]);
    const std::string json = nlohmann::json{{"ids", list}}.dump();
    const std::span<const std::uint8_t> plaintext(reinterpret_cast<const std::uint8_t*>(json.data()), json.size());
    return seal(plaintext, EnvelopeLabels::bytes(label));
}

std::vector<std::string> HistoryLaunchPage::open(std::span<const std::uint8_t> sealed,
                                                 const HistoryStoreEnvelope::OpenFunction& open) {
    const Bytes plaintext = open(sealed, EnvelopeLabels::bytes(label));
    const auto json = JSONReading::parse(plaintext);
    const auto& list = json.at("ids");
    if (!list.is_array() || list.size() > maxIDs) throw std::invalid_argument("the launch page is not a list of ids");
    std::vector<std::string> ids;
    ids.reserve(list.size());
    for (const auto& id : list) {
        // The type test comes first because get_ref throws the JSON library's own error on a
        // non-string.
        if (!id.is_string() || id.get_ref<const std::string&>().empty())
            throw std::invalid_argument("the launch page names an empty id");
        ids.push_back(id.get<std::string>());
    }
    return ids;
}

} // namespace velmora
