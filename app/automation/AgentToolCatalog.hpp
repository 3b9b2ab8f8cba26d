#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The vocabulary of the clipboard tools offered to a separate agent process:
// the tool identifiers, their agent-facing names and descriptions, and the
// interface constants and search reply such a process would use. Nothing in
// the application listens for such a process; these are fixed as a contract.
enum class AgentToolID { searchClipboard, pasteLastClip, clearHistory, securityStatus, summarizeClip };

struct AgentToolDescriptor {
    AgentToolID id = AgentToolID::searchClipboard;
    std::string mcpName;
    std::string description;
    bool operator==(const AgentToolDescriptor&) const = default;
};

struct AgentToolIDs {
    static constexpr std::array<AgentToolID, 5> allCases = {AgentToolID::searchClipboard, AgentToolID::pasteLastClip,
                                                            AgentToolID::clearHistory, AgentToolID::securityStatus,
                                                            AgentToolID::summarizeClip};
    static std::string_view rawValue(AgentToolID id);
    // Exact, case-sensitive.
    static std::optional<AgentToolID> fromRawValue(std::string_view raw);
};

struct AgentToolCatalog {
    static const std::vector<AgentToolDescriptor>& all();
    // Exact, case-sensitive, untrimmed.
    static std::optional<AgentToolID> id(std::string_view mcpName);
    static std::optional<AgentToolDescriptor> descriptor(AgentToolID id);
};

struct VelmoraAgentXPC {
    static constexpr std::string_view machServiceName = "H7XK2M9PLW.ai.velmora.agent";

    struct SearchReply {
        std::int64_t totalMatches = 0;
        std::vector<std::string> redactedResults = {};
        bool operator==(const SearchReply&) const = default;

        // {"totalMatches": …, "redactedResults": […]}, "totalMatches" first.
        std::string encode() const;
        // None when either key is missing or of the wrong kind.
        static std::optional<SearchReply> decode(std::string_view json);
    };
};

enum class VelmoraCorePlatform { macOS, iOS, other };

struct VelmoraCorePlatforms {
    static constexpr VelmoraCorePlatform current = VelmoraCorePlatform::macOS;
    static std::string_view rawValue(VelmoraCorePlatform platform);
    static std::optional<VelmoraCorePlatform> fromRawValue(std::string_view raw);
};

} // namespace velmora
