#pragma once

#include "app/automation/AgentToolService.hpp"
#include "platform/runtime/Task.hpp"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

// The six automation actions, reached as `velmora intent <name> [query]`, and
// the ready-made shortcuts that describe them (phrases, titles and symbols are
// data: "${applicationName}" marks where the application's name goes).
struct VelmoraIntents {
    enum class Action {
        showClipboardHistory,
        pasteLastClip,
        clearClipboardHistory,
        searchClipboard,
        summarizeLastClip,
        getSecurityStatus
    };

    struct Shortcut {
        Action action = Action::showClipboardHistory;
        // The subcommand's name.
        std::string_view command;
        std::string_view typeName;
        std::string_view title;
        std::string_view shortTitle;
        std::string_view systemImageName;
        std::vector<std::string_view> phrases = {};
        // The usage event its run records.
        std::string_view telemetryEvent;
        bool takesQuery = false;
    };

    static constexpr std::string_view applicationNameToken = "${applicationName}";
    static constexpr std::string_view shortcutTileColor = "teal";

    // The six shortcuts, in the provider's order.
    static std::vector<Shortcut> appShortcuts();
    static std::optional<Shortcut> named(std::string_view command);
    // "velmora intent" usage, listing the subcommands.
    static std::string usage();
    // An answer as the command prints it: clip text may carry terminal control sequences, so
    // every control character but line feeds and tabs becomes U+FFFD.
    static std::string printable(std::string_view answer);
};

// Runs one action on the main executor: records its usage event, then calls
// the guard and the tool service, and puts the answer into the text the
// command prints. Errors (access refused, empty history, a failed clear)
// become a failed reply with the error's description.
class VelmoraIntentRunner {
public:
    struct Reply {
        bool succeeded = false;
        std::string text;
        bool operator==(const Reply&) const = default;
    };

    struct Services {
        AgentToolService& tools;
        const AgentAccessGuard& guard;
        // Shows the history popup, as the global shortcut does.
        std::function<void()> showClipboardHistory{};
        std::function<void(std::string_view event)> recordTelemetry{};
    };

    explicit VelmoraIntentRunner(Services services) : services_(std::move(services)) {}

    // `arguments` are those after "intent": the action's name, then its query.
    Task<Reply> perform(std::vector<std::string> arguments);

    static std::string searchText(const AgentToolService::SearchResult& result, std::string_view query);
    static std::string clearText(const AgentToolService::ClearResult& result);

private:
    Task<Reply> run(VelmoraIntents::Shortcut shortcut, std::string query);
    Services services_;
};

} // namespace velmora
