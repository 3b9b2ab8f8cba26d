#pragma once

#include "app/automation/AgentAccessGuard.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace velmora {

class AgentHistory;
class Executor;
class PDFReader;

// The error of the paste and summarise tools on an empty history.
class VelmoraIntentError : public std::runtime_error {
public:
    enum class Kind { noClipboardItems };
    VelmoraIntentError() : std::runtime_error("No clipboard items available. Copy something to get started.") {}
    Kind kind() const { return Kind::noClipboardItems; }
};

// A clear that could not remove everything it set out to remove.
class AgentClearError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Carries out the automation tools on the history: paste and summarise the
// most recent clip, search, clear and the security status. Every tool asks the
// guard first, reads and changes the history only through AgentHistory, lets
// the guard screen what would leave, and audits its outcome. Refusals are
// sentences, not errors; errors are denied or withdrawn access, cancellation
// (CancelledError), an empty history for paste and summarise, and a failed clear.
//
// Runs on the main executor and is back there after every wait, where it
// checks again that access was not withdrawn and the clip is still there.
// Only the search's query filter runs on the workers.
class AgentToolService {
public:
    using Tool = AgentAccessGuard::Tool;
    using Summarize = std::function<Task<std::optional<std::string>>(std::string text)>;
    using IsMatch = std::function<bool(const VelmoraItem& item, std::string_view query)>;

    struct SearchResult {
        std::int64_t totalMatches = 0;
        std::vector<std::string> results = {};
        bool operator==(const SearchResult&) const = default;
    };
    struct ClearResult {
        std::int64_t cleared = 0;
        std::int64_t preserved = 0;
        // The stored clips that do not open, kept since their pins cannot be read.
        std::int64_t unopenedKept = 0;
        bool operator==(const ClearResult&) const = default;
    };

    struct Services {
        AgentHistory& history;
        const AgentAccessGuard& guard;
        PDFReader& pdfReader;
        AgentAccessGuard::RecognizeText recognizeText{};
        // The on-device summary of a text; without it nothing is summarised.
        Summarize summarize{};
        // Why no summary can be written now, if there is a reason to give.
        std::function<std::optional<std::string>()> unavailableReason{};
        // Where the query filter's slices run; without it they run in turn on the caller's thread.
        Executor* workers = nullptr;
        std::size_t activeProcessors = 1;
    };

    explicit AgentToolService(Services services);

    Task<std::string> pasteLastClip(CancellationToken cancellation = {});
    Task<std::string> summarizeLastClip(CancellationToken cancellation = {});
    Task<SearchResult> search(std::string query, std::int64_t limit, CancellationToken cancellation = {});
    Task<ClearResult> clearHistory();
    std::string securityStatus();

    // The filtering and serving part of a search over given candidates.
    Task<SearchResult> searchResult(std::vector<VelmoraItem> candidates, std::string query, std::int64_t limit,
                                    IsMatch isMatch, std::function<std::unordered_set<std::string>()> currentIDs,
                                    CancellationToken cancellation);
    // The items the matcher accepts, in input order, over at most four contiguous slices.
    Task<std::vector<VelmoraItem>> matching(std::vector<VelmoraItem> items, std::string query, IsMatch isMatch);
    // The slices the filter uses: [start, end) per child.
    static std::vector<std::pair<std::size_t, std::size_t>> slices(std::size_t itemCount, std::size_t activeProcessors);

private:
    void confirmStillAllowed(Tool tool, const CancellationToken& cancellation) const;
    bool stillInHistory(const VelmoraItem& item, Tool tool) const;
    struct LastClip {
        VelmoraItem item{};
        // None when its stored data could not be read.
        std::optional<ClipboardData> data{};
    };
    // After the tool is authorised: the most recent clip and its data; throws
    // (audited) when there is no clip.
    Task<LastClip> lastClipWithData(Tool tool);
    void audit(Tool tool, AgentAccessGuard::ActionDecision decision, std::string result) const;
    void refuseForSecret(Tool tool) const;

    Services services_;
};

} // namespace velmora
