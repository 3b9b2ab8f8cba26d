/*
 * Defines the automation commands and runs them. perform checks the command line against the table
 * from appShortcuts, and run records the event, dispatches on the action and turns the result or a
 * thrown error into a Reply. The lookup and the usage text are built from the same table, but a
 * new action also needs a case in run. printable is a separate step for text bound for a terminal.
 */
#include "app/automation/VelmoraIntents.hpp"

#include "app/history/HistoryStoreAttention.hpp"
#include "app/model/preview/ClipPreviewMaker.hpp"
#include "platform/foundation/Text.hpp"
#include "platform/runtime/CancelledError.hpp"

namespace velmora {

// The entries are filled by position, in the order of Shortcut's fields. Several neighbouring
// fields are string views, so two swapped values would still compile and only show up as a wrong
// title or event. The last value, takesQuery, decides how many arguments perform accepts.
std::vector<VelmoraIntents::Shortcut> VelmoraIntents::appShortcuts() {
    return {
        {Action::showClipboardHistory,
         "show",
         "ShowClipboardHistoryIntent",
         "Show Clipboard History",
         "Show Clipboard",
         "clipboard",
         {"Show clipboard in ${applicationName}", "Open ${applicationName} history",
          "Show my clips in ${applicationName}"},
         "shortcut_show_history",
         false},
        {Action::pasteLastClip,
         "paste",
         "PasteLastClipIntent",
         "Paste Last Clip",
         "Paste Last Clip",
         "doc.on.clipboard",
         {"Paste last copy from ${applicationName}", "Paste recent clip from ${applicationName}"},
         "shortcut_paste_last_clip",
         false},
        {Action::clearClipboardHistory,
         "clear",
         "ClearClipboardHistoryIntent",
         "Clear Clipboard History",
         "Clear History",
         "trash",
         {"Clear clipboard history in ${applicationName}", "Erase ${applicationName} history"},
         "shortcut_clear_history",
         false},
        {Action::searchClipboard,
         "search",
         "SearchClipboardIntent",
         "Search Clipboard",
         "Search Clipboard",
         "magnifyingglass",
         {"Search clipboard in ${applicationName}", "Find clip in ${applicationName}"},
         "shortcut_search",
         true},
        {Action::summarizeLastClip,
         "summarize",
         "SummarizeLastClipIntent",
         "Summarize Last Clip",
         "Summarize Last Clip",
         "text.line.magnify",
         {"Summarize last clip in ${applicationName}", "Summarize my recent copy with ${applicationName}"},
         "shortcut_summarize_last_clip",
         false},
        {Action::getSecurityStatus,
         "security-status",
         "GetSecurityStatusIntent",
         "Get Velmora Security Status",
         "Security Status",
         "lock.shield",
         {"Security status of ${applicationName}", "${applicationName} encryption status"},
         "shortcut_security_status",
         false},
    };
}

std::optional<VelmoraIntents::Shortcut> VelmoraIntents::named(std::string_view command) {
    for (auto& shortcut : appShortcuts()) {
        // The match is exact and case-sensitive. The returned copy stays valid after the temporary
        // table is gone, because its string views point to literals.
        if (shortcut.command == command) return shortcut;
    }
    return std::nullopt;
}

std::string VelmoraIntents::usage() {
    std::string text = "Usage: velmora intent <action> [query]\nActions:\n";
    for (const auto& shortcut : appShortcuts()) {
        // Gives lines such as "  search <query>  Search Clipboard" and "  clear  Clear Clipboard
        // History".
        text += "  " + std::string(shortcut.command) + (shortcut.takesQuery ? " <query>" : "") + "  " +
                std::string(shortcut.title) + "\n";
    }
    // What an agent may see is all a search looks through: a word it would not be shown finds nothing.
    text += "search looks for the query in what it shows of each clip (its first " +
            std::to_string(ClipPreviewMaker::previewLength) +
            " characters, or the link a clip begins with, secrets masked) and in the name of the application it "
            "was copied from. Words further into a clip are not searched.\n";
    return text;
}

std::string VelmoraIntents::printable(std::string_view answer) {
    // Repaired first, so that the loop below decodes well-formed UTF-8 whatever bytes the answer
    // held.
    const std::string text = Text::repairedUtf8(answer);
    std::string out;
    out.reserve(text.size());
    std::size_t offset = 0;
    while (offset < text.size()) {
        const std::size_t start = offset;
        const char32_t c = Text::nextCodePoint(text, offset);
        // Code points are tested, not bytes: 0x89 alone is a control, but it is also the second
        // byte of "É" and must survive there. The upper range matters because U+009B can open a
        // terminal sequence just as ESC [ does. A carriage return is replaced too, since it could
        // overwrite text already printed on the line.
        const bool control = (c < 0x20 && c != U'\n' && c != U'\t') || (c >= 0x7F && c <= 0x9F);
        if (control) {
            // U+FFFD in UTF-8. Only the control itself is replaced, so ESC followed by "[31m"
            // prints as the replacement character and a harmless "[31m".
            out += "\xEF\xBF\xBD";
        } else {
            out.append(text, start, offset - start);
        }
    }
    return out;
}

std::string VelmoraIntentRunner::searchText(const AgentToolService::SearchResult& result, std::string_view query) {
    if (result.totalMatches < 1) return "No clipboard items found matching \"" + std::string(query) + "\".";
    std::string text = "Found " + std::to_string(result.totalMatches) + " items:";
    for (std::size_t i = 0; i < result.results.size(); ++i) {
        text.append("\n").append(std::to_string(i + 1)).append(". ").append(result.results[i]);
    }
    return text;
}

std::string VelmoraIntentRunner::clearText(const AgentToolService::ClearResult& result) {
    std::string text = "Cleared " + std::to_string(result.cleared) + " items. " + std::to_string(result.preserved) +
                       " pinned items and snippets kept.";
    const std::string kept = HistoryStoreAttention::clearKeepsUnopenedClips(result.unopenedKept);
    // The extra sentence is optional; an empty one must not leave a trailing space after "kept.".
    if (!kept.empty()) text += " " + kept;
    return text;
}

Task<VelmoraIntentRunner::Reply> VelmoraIntentRunner::perform(std::vector<std::string> arguments) {
    if (arguments.empty()) co_return Reply{false, VelmoraIntents::usage()};
    const auto shortcut = VelmoraIntents::named(arguments.front());
    if (!shortcut) co_return Reply{false, "Unknown action \"" + arguments.front() + "\".\n" + VelmoraIntents::usage()};
    // The action's name counts as an argument, so search needs exactly two and the others exactly
    // one. A query of several words must arrive as a single argument: "search", "red", "car" is
    // three and gets the usage text, while "search", "red car" runs.
    if (shortcut->takesQuery ? arguments.size() != 2 : arguments.size() != 1) {
        co_return Reply{false, VelmoraIntents::usage()};
    }
    std::string query = shortcut->takesQuery ? arguments[1] : std::string();
    auto running = run(*shortcut, std::move(query));
    co_return co_await std::move(running);
}

// Both parameters are taken by value, so they live in the coroutine's frame; the search case still
// uses query after it has been suspended.
Task<VelmoraIntentRunner::Reply> VelmoraIntentRunner::run(VelmoraIntents::Shortcut shortcut, std::string query) {
    using Action = VelmoraIntents::Action;
    using Tool = AgentAccessGuard::Tool;
    // Counted before any check, so refused and failed runs are counted too.
    if (services_.recordTelemetry) services_.recordTelemetry(shortcut.telemetryEvent);
    // The awaits stay inside the try block, so an error thrown by a tool after the coroutine has
    // resumed also becomes a failed reply rather than leaving through the task.
    try {
        switch (shortcut.action) {
        case Action::showClipboardHistory:
            // This action calls the guard itself, as no tool service call is involved. The result
            // of authorize is not used, so a refusal can stop the steps below only by throwing,
            // which the handlers at the end turn into a failed reply.
            services_.guard.authorize(Tool::showClipboardHistory);
            services_.guard.logAction(Tool::showClipboardHistory, AgentAccessGuard::ActionDecision::served,
                                      {{"result", std::string("requested")}});
            if (services_.showClipboardHistory) services_.showClipboardHistory();
            co_return Reply{true, ""};
        case Action::pasteLastClip: {
            auto pasting = services_.tools.pasteLastClip();
            auto text = co_await std::move(pasting);
            co_return Reply{true, std::move(text)};
        }
        case Action::clearClipboardHistory: {
            auto clearing = services_.tools.clearHistory();
            const auto cleared = co_await std::move(clearing);
            co_return Reply{true, clearText(cleared)};
        }
        case Action::searchClipboard: {
            // The tool is asked with a limit argument of 5, while searchText reports the total
            // from the result.
            auto searching = services_.tools.search(query, 5);
            const auto found = co_await std::move(searching);
            co_return Reply{true, searchText(found, query)};
        }
        case Action::summarizeLastClip: {
            auto summarizing = services_.tools.summarizeLastClip();
            auto text = co_await std::move(summarizing);
            co_return Reply{true, std::move(text)};
        }
        case Action::getSecurityStatus:
            co_return Reply{true, services_.tools.securityStatus()};
        }
    } catch (const CancelledError& error) {
        co_return Reply{false, error.what()};
    } catch (const std::exception& error) {
        co_return Reply{false, error.what()};
    }
    // Each case above returns, so this is reached only with an action value that matches none of
    // them.
    co_return Reply{false, VelmoraIntents::usage()};
}

} // namespace velmora
