#include "app/automation/AgentToolService.hpp"

#include "app/automation/AgentHistory.hpp"
#include "app/automation/PDFReader.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/JoinHandle.hpp"

#include <algorithm>
#include <memory>

namespace velmora {

namespace {

using Decision = AgentAccessGuard::ActionDecision;
using Check = AgentAccessGuard::PayloadCheck;

constexpr std::string_view pasteUnreadable = "Couldn't securely read the most recent clip, so nothing was pasted.";
constexpr std::string_view pasteSecret = "The most recent clip contains a detected secret, so it wasn't pasted.";
constexpr std::string_view pasteBusy = "An earlier PDF is still being checked, so nothing was pasted. Try again later.";
constexpr std::string_view pasteDeleted = "The most recent clip is no longer in the history, so nothing was pasted.";
constexpr std::string_view summaryUnreadable = "Couldn't securely read the most recent clip, so it wasn't summarized.";
constexpr std::string_view summarySecret = "The most recent clip contains a detected secret, so it wasn't summarized.";
constexpr std::string_view summaryBusy =
    "An earlier PDF is still being checked, so the most recent clip wasn't summarized. Try again later.";
constexpr std::string_view summaryDeleted =
    "The most recent clip is no longer in the history, so it wasn't summarized.";
constexpr std::string_view summaryFailed = "Couldn't summarize the most recent clip.";

Task<std::vector<VelmoraItem>> matchSlice(std::shared_ptr<const std::vector<VelmoraItem>> items, std::size_t start,
                                          std::size_t end, std::string query, AgentToolService::IsMatch isMatch) {
    std::vector<VelmoraItem> accepted;
    for (std::size_t i = start; i < end; ++i) {
        if (isMatch((*items)[i], query)) accepted.push_back((*items)[i]);
    }
    co_return accepted;
}

} // namespace

AgentToolService::AgentToolService(Services services) : services_(std::move(services)) {}

void AgentToolService::audit(Tool tool, Decision decision, std::string result) const {
    services_.guard.logAction(tool, decision, {{"result", std::move(result)}});
}

void AgentToolService::confirmStillAllowed(Tool tool, const CancellationToken& cancellation) const {
    if (cancellation.isCancelled()) {
        audit(tool, Decision::failed, "cancelled");
        throw CancelledError();
    }
    const auto reason = services_.guard.denialReason();
    if (!reason) return;
    audit(tool, Decision::refused, "refused_" + std::string(AgentAccessGuard::rawValue(*reason)));
    throw AgentAccessError(*reason);
}

bool AgentToolService::stillInHistory(const VelmoraItem& item, Tool tool) const {
    if (services_.history.contains(item.id)) return true;
    audit(tool, Decision::refused, "refused_deleted");
    return false;
}

Task<AgentToolService::LastClip> AgentToolService::lastClipWithData(Tool tool) {
    services_.guard.authorize(tool);
    auto item = services_.history.lastReachableClip();
    if (!item) {
        audit(tool, Decision::empty, "no_items");
        throw VelmoraIntentError();
    }
    LastClip last{std::move(*item), std::nullopt};
    try {
        auto retrieving = services_.history.retrieveClipboardData(last.item.id);
        last.data = co_await std::move(retrieving);
    } catch (const std::exception&) {
        last.data.reset();
    }
    co_return last;
}

Task<std::string> AgentToolService::pasteLastClip(CancellationToken cancellation) {
    const Tool tool = Tool::pasteLastClip;
    auto reading = lastClipWithData(tool);
    LastClip last = co_await std::move(reading);
    const std::optional<VelmoraItem> item = std::move(last.item);
    std::optional<ClipboardData> data = std::move(last.data);
    if (!data) {
        audit(tool, Decision::refused, "refused_unavailable");
        co_return std::string(pasteUnreadable);
    }
    auto checking = services_.guard.checkPayload(*data, *item, services_.recognizeText, services_.pdfReader);
    const Check check = co_await std::move(checking);
    switch (check) {
    case Check::secret:
        audit(tool, Decision::refused, "refused_secret");
        co_return std::string(pasteSecret);
    case Check::unreadable:
        confirmStillAllowed(tool, cancellation);
        audit(tool, Decision::refused, "refused_unavailable");
        co_return std::string(pasteUnreadable);
    case Check::busy:
        audit(tool, Decision::refused, "refused_busy");
        co_return std::string(pasteBusy);
    case Check::clean:
        break;
    }
    confirmStillAllowed(tool, cancellation);
    if (!services_.history.contains(item->id)) {
        audit(tool, Decision::refused, "refused_deleted");
        co_return std::string(pasteDeleted);
    }
    if (const auto reason = services_.history.clipboardUnavailableReason()) {
        audit(tool, Decision::refused, "refused_no_clipboard");
        co_return "Nothing was pasted: Velmora can't put anything on the clipboard here (" + *reason + ").";
    }
    // The gate runs in the clipboard manager's own task, just before the clip is written.
    services_.history.pasteClipboardItem(*item, std::move(*data), [this, gated = *item, cancellation] {
        if (!stillInHistory(gated, Tool::pasteLastClip)) return false;
        try {
            confirmStillAllowed(Tool::pasteLastClip, cancellation);
        } catch (const CancelledError&) {
            return false; // audited by the re-check
        } catch (const AgentAccessError&) {
            return false; // audited by the re-check
        }
        return true;
    });
    co_return services_.guard.serve(*item, tool);
}

Task<std::string> AgentToolService::summarizeLastClip(CancellationToken cancellation) {
    const Tool tool = Tool::summarizeClip;
    auto reading = lastClipWithData(tool);
    LastClip last = co_await std::move(reading);
    const std::optional<VelmoraItem> item = std::move(last.item);
    std::optional<ClipboardData> data = std::move(last.data);
    std::string text;
    if (data && data->text) {
        text = *data->text;
    } else if (!item->content.empty()) {
        text = item->content;
    } else {
        text = item->preview.text;
    }
    if (!data) {
        if (AgentAccessGuard::isSecret(*item) || AgentAccessGuard::holdsSecret(text)) {
            refuseForSecret(tool);
            co_return std::string(summarySecret);
        }
    } else {
        auto checking = services_.guard.checkPayload(*data, *item, services_.recognizeText, services_.pdfReader);
        const Check check = co_await std::move(checking);
        switch (check) {
        case Check::secret:
            refuseForSecret(tool);
            co_return std::string(summarySecret);
        case Check::unreadable:
            confirmStillAllowed(tool, cancellation);
            audit(tool, Decision::refused, "refused_unavailable");
            co_return std::string(summaryUnreadable);
        case Check::busy:
            audit(tool, Decision::refused, "refused_busy");
            co_return std::string(summaryBusy);
        case Check::clean:
            if (AgentAccessGuard::holdsSecret(text)) {
                refuseForSecret(tool);
                co_return std::string(summarySecret);
            }
            break;
        }
    }
    confirmStillAllowed(tool, cancellation);
    if (!services_.history.contains(item->id)) {
        audit(tool, Decision::refused, "refused_deleted");
        co_return std::string(summaryDeleted);
    }
    std::optional<std::string> summary;
    if (services_.summarize) {
        auto summarizing = services_.summarize(text);
        summary = co_await std::move(summarizing);
    }
    if (!summary) {
        audit(tool, Decision::failed, "unavailable");
        if (services_.unavailableReason) {
            if (auto reason = services_.unavailableReason()) co_return std::move(*reason);
        }
        co_return std::string(summaryFailed);
    }
    confirmStillAllowed(tool, cancellation);
    if (!services_.history.contains(item->id)) {
        audit(tool, Decision::refused, "refused_deleted");
        co_return std::string(summaryDeleted);
    }
    audit(tool, Decision::served, "summarized");
    co_return std::move(*summary);
}

void AgentToolService::refuseForSecret(Tool tool) const { audit(tool, Decision::refused, "refused_secret"); }

std::vector<std::pair<std::size_t, std::size_t>> AgentToolService::slices(std::size_t itemCount,
                                                                          std::size_t activeProcessors) {
    std::vector<std::pair<std::size_t, std::size_t>> result;
    if (itemCount == 0) return result;
    const std::size_t spare = activeProcessors > 1 ? activeProcessors - 1 : 0;
    const std::size_t workers = std::max<std::size_t>(1, std::min({spare, std::size_t{4}, itemCount}));
    const std::size_t size = (itemCount + workers - 1) / workers;
    for (std::size_t k = 0; k < workers && k * size < itemCount; ++k) {
        result.emplace_back(k * size, std::min(itemCount, (k + 1) * size));
    }
    return result;
}

Task<std::vector<VelmoraItem>> AgentToolService::matching(std::vector<VelmoraItem> items, std::string query,
                                                          IsMatch isMatch) {
    if (items.empty()) co_return std::vector<VelmoraItem>{};
    auto shared = std::make_shared<const std::vector<VelmoraItem>>(std::move(items));
    const auto parts = slices(shared->size(), services_.activeProcessors);
    std::vector<VelmoraItem> result;
    if (services_.workers == nullptr) {
        for (const auto& [start, end] : parts) {
            auto slice = matchSlice(shared, start, end, query, isMatch);
            auto accepted = co_await std::move(slice);
            std::move(accepted.begin(), accepted.end(), std::back_inserter(result));
        }
        co_return result;
    }
    std::vector<JoinHandle<std::vector<VelmoraItem>>> children;
    children.reserve(parts.size());
    for (const auto& [start, end] : parts) {
        auto slice = matchSlice(shared, start, end, query, isMatch);
        children.push_back(spawn(*services_.workers, std::move(slice)));
    }
    for (auto& child : children) {
        auto accepted = co_await std::move(child);
        std::move(accepted.begin(), accepted.end(), std::back_inserter(result));
    }
    co_return result;
}

Task<AgentToolService::SearchResult> AgentToolService::search(std::string query, std::int64_t limit,
                                                              CancellationToken cancellation) {
    services_.guard.authorize(Tool::searchClipboard);
    auto searching = services_.history.searchHistory(query);
    auto candidates = co_await std::move(searching);
    auto filtering = searchResult(
        std::move(candidates), std::move(query), limit, AgentAccessGuard::matches,
        [this] { return services_.history.allKnownHistoryIDs(); }, std::move(cancellation));
    co_return co_await std::move(filtering);
}

Task<AgentToolService::SearchResult> AgentToolService::searchResult(
    std::vector<VelmoraItem> candidates, std::string query, std::int64_t limit, IsMatch isMatch,
    std::function<std::unordered_set<std::string>()> currentIDs, CancellationToken cancellation) {
    if (!query.empty()) {
        auto filtering = matching(std::move(candidates), query, std::move(isMatch));
        candidates = co_await std::move(filtering);
    }
    const auto known = currentIDs ? currentIDs() : std::unordered_set<std::string>{};
    std::vector<VelmoraItem> kept;
    for (auto& candidate : candidates) {
        if (known.contains(candidate.id)) kept.push_back(std::move(candidate));
    }
    confirmStillAllowed(Tool::searchClipboard, cancellation);
    const auto served =
        static_cast<std::size_t>(std::clamp<std::int64_t>(limit, 0, static_cast<std::int64_t>(kept.size())));
    std::vector<VelmoraItem> first(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(served));
    SearchResult result;
    result.totalMatches = static_cast<std::int64_t>(kept.size());
    result.results = services_.guard.serve(first, Tool::searchClipboard);
    co_return result;
}

Task<AgentToolService::ClearResult> AgentToolService::clearHistory() {
    const Tool tool = Tool::clearHistory;
    services_.guard.authorize(tool);
    const auto before = services_.history.counts().total;
    HistoryErasureOutcome outcome;
    try {
        auto clearing = services_.history.clearHistory(true);
        outcome = co_await std::move(clearing);
    } catch (...) {
        audit(tool, Decision::failed, "failed");
        throw;
    }
    if (!outcome.succeeded()) {
        // The clips left the history, but not all of their data left the disk: not a success.
        audit(tool, Decision::failed, "failed");
        throw AgentClearError("The history was cleared, but the data of " + std::to_string(outcome.dataLeftFor.size()) +
                              " clips could not be removed from disk.");
    }
    const auto after = services_.history.counts().total;
    ClearResult result{before - after, after, services_.history.clipsThatDoNotOpen()};
    services_.guard.logAction(tool, Decision::served, {{"cleared", result.cleared}, {"preserved", result.preserved}});
    co_return result;
}

std::string AgentToolService::securityStatus() {
    services_.guard.authorize(Tool::securityStatus);
    const auto counts = services_.history.counts();
    services_.guard.logAction(Tool::securityStatus, Decision::served, {{"total_items", counts.total}});
    return "Velmora Security Status:\n"
           "\u2022 Total items: " +
           std::to_string(counts.total) + "\n\u2022 Encrypted items: " + std::to_string(counts.encrypted) +
           "\n\u2022 Pinned items: " + std::to_string(counts.pinned) +
           "\n\u2022 Encryption: AES-256-GCM active\n\u2022 Key derivation: HKDF-SHA256 (per-item keys)";
}

} // namespace velmora
