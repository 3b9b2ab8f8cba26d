#include "app/automation/AgentToolCatalog.hpp"

#include "platform/foundation/JSONReading.hpp"

#include <nlohmann/json.hpp>

namespace velmora {

std::string_view AgentToolIDs::rawValue(AgentToolID id) {
    switch (id) {
    case AgentToolID::searchClipboard:
        return "searchClipboard";
    case AgentToolID::pasteLastClip:
        return "pasteLastClip";
    case AgentToolID::clearHistory:
        return "clearHistory";
    case AgentToolID::securityStatus:
        return "securityStatus";
    case AgentToolID::summarizeClip:
        return "summarizeClip";
    }
    return "";
}

std::optional<AgentToolID> AgentToolIDs::fromRawValue(std::string_view raw) {
    for (const auto id : allCases) {
        if (rawValue(id) == raw) return id;
    }
    return std::nullopt;
}

const std::vector<AgentToolDescriptor>& AgentToolCatalog::all() {
    static const std::vector<AgentToolDescriptor> descriptors = {
        {AgentToolID::searchClipboard, "search_clipboard",
         "Search Velmora clipboard history. Detected secrets are redacted and never returned."},
        {AgentToolID::pasteLastClip, "get_last_clip",
         "Return the most recent clip. Redacted if it contains a detected secret."},
        {AgentToolID::clearHistory, "clear_history",
         "Clear Velmora clipboard history. Pinned items and snippets are kept."},
        {AgentToolID::securityStatus, "security_status",
         "Report Velmora encryption/security status. No clipboard content is returned."},
        {AgentToolID::summarizeClip, "summarize_clip",
         "Summarize the most recent clip on-device. Refused if the clip contains a detected secret."},
    };
    return descriptors;
}

std::optional<AgentToolID> AgentToolCatalog::id(std::string_view mcpName) {
    for (const auto& descriptor : all()) {
        if (descriptor.mcpName == mcpName) return descriptor.id;
    }
    return std::nullopt;
}

std::optional<AgentToolDescriptor> AgentToolCatalog::descriptor(AgentToolID id) {
    for (const auto& descriptor : all()) {
        if (descriptor.id == id) return descriptor;
    }
    return std::nullopt;
}

std::string VelmoraAgentXPC::SearchReply::encode() const {
    nlohmann::ordered_json object;
    object["totalMatches"] = totalMatches;
    object["redactedResults"] = redactedResults;
    return object.dump();
}

std::optional<VelmoraAgentXPC::SearchReply> VelmoraAgentXPC::SearchReply::decode(std::string_view json) {
    const std::optional<nlohmann::json> parsed = JSONReading::parseIfValid(json);
    if (!parsed || !parsed->is_object()) return std::nullopt;
    const nlohmann::json& value = *parsed;
    const auto total = value.find("totalMatches");
    const auto results = value.find("redactedResults");
    if (total == value.end() || !total->is_number_integer() || results == value.end() || !results->is_array()) {
        return std::nullopt;
    }
    SearchReply reply;
    reply.totalMatches = total->get<std::int64_t>();
    for (const auto& entry : *results) {
        if (!entry.is_string()) return std::nullopt;
        reply.redactedResults.push_back(entry.get<std::string>());
    }
    return reply;
}

std::string_view VelmoraCorePlatforms::rawValue(VelmoraCorePlatform platform) {
    switch (platform) {
    case VelmoraCorePlatform::macOS:
        return "macOS";
    case VelmoraCorePlatform::iOS:
        return "iOS";
    case VelmoraCorePlatform::other:
        return "other";
    }
    return "";
}

std::optional<VelmoraCorePlatform> VelmoraCorePlatforms::fromRawValue(std::string_view raw) {
    for (const auto platform : {VelmoraCorePlatform::macOS, VelmoraCorePlatform::iOS, VelmoraCorePlatform::other}) {
        if (rawValue(platform) == raw) return platform;
    }
    return std::nullopt;
}

} // namespace velmora
