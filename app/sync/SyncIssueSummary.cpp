/*
 * Turns sync issues into English text at two levels. For a whole pass, text counts the issues by
 * kind, makes a phrase for each count above zero and joins the phrases into one summary. For a
 * single issue, rowCaption picks the words straight from its reason. Neither keeps state, but both
 * switch over the same kinds, so a new kind has to be added to both.
 */
#include "app/sync/SyncIssueSummary.hpp"

#include "platform/foundation/ByteCountFormatter.hpp"

#include <algorithm>
#include <cstdint>

namespace velmora {

namespace {

// "1 <singular>" or "<n> <plural>".
std::string summaryPhrase(std::int64_t count, const std::string& singular, const std::string& plural) {
    return count == 1 ? "1 " + singular : std::to_string(count) + " " + plural;
}

} // namespace

namespace SyncIssueSummary {

std::string text(const std::vector<SyncItemIssue>& issues) {
    // Without this return, an empty list would run through to the end and yield just ". Everything
    // else synced."
    if (issues.empty()) return {};
    using Kind = SyncItemIssue::Reason::Kind;
    std::int64_t tooLarge = 0;
    std::int64_t largestLimit = 0;
    std::int64_t unreadableHere = 0;
    std::int64_t damaged = 0;
    std::int64_t uploadFailed = 0;
    std::int64_t unreadableSynced = 0;
    std::int64_t heldBack = 0;
    for (const auto& issue : issues) {
        // There is no default branch, so a kind without a case would be counted nowhere and leave
        // no phrase. A new one needs a counter, a case here and a phrase below.
        switch (issue.reason.kind) {
        case Kind::oversized:
        case Kind::rejectedByTransport:
            ++tooLarge;
            // Both kinds of oversize share one phrase with room for one figure, so the highest
            // limit wins: limits of 100 MB and 250 MB read "over 250 MB".
            largestLimit = std::max(largestLimit, issue.reason.limitBytes);
            break;
        case Kind::undecryptableLocal:
            ++unreadableHere;
            break;
        case Kind::inboundApplyFailed:
            ++damaged;
            break;
        case Kind::pushFailed:
            ++uploadFailed;
            break;
        case Kind::remoteUnreadable:
            ++unreadableSynced;
            break;
        case Kind::heldBackAfterLongAbsence:
            ++heldBack;
            break;
        }
    }

    std::vector<std::string> phrases;
    if (tooLarge > 0) {
        // Integer division drops the fraction: 262,144,000 bytes gives 250, and a limit below
        // 1,048,576 bytes would read "over 0 MB".
        const std::string limit = " (over " + std::to_string(largestLimit / 1'048'576) + " MB)";
        phrases.push_back(
            summaryPhrase(tooLarge, "item is too large to sync" + limit, "items are too large to sync" + limit));
    }
    if (unreadableHere > 0)
        phrases.push_back(summaryPhrase(unreadableHere, "item can't be read on this computer",
                                        "items can't be read on this computer"));
    if (damaged > 0)
        phrases.push_back(summaryPhrase(damaged, "damaged item from another device was skipped",
                                        "damaged items from another device were skipped"));
    if (uploadFailed > 0)
        phrases.push_back(summaryPhrase(uploadFailed, "item couldn't be uploaded", "items couldn't be uploaded"));
    if (unreadableSynced > 0)
        phrases.push_back(
            summaryPhrase(unreadableSynced, "synced item couldn't be read", "synced items couldn't be read"));
    if (heldBack > 0)
        phrases.push_back(summaryPhrase(heldBack,
                                        "older item wasn't synced because this computer was away too long to know "
                                        "whether it was deleted on another computer",
                                        "older items weren't synced because this computer was away too long to "
                                        "know whether they were deleted on another computer"));

    std::string summary;
    for (const auto& phrase : phrases) {
        // The separator goes before each phrase but the first. Two oversized items and one failed
        // upload give "2 items are too large to sync (over 250 MB); 1 item couldn't be uploaded",
        // and the closing words follow.
        if (!summary.empty()) summary += "; ";
        summary += phrase;
    }
    return summary + ". Everything else synced.";
}

std::string rowCaption(const SyncItemIssue::Reason& reason) {
    using Kind = SyncItemIssue::Reason::Kind;
    switch (reason.kind) {
    case Kind::oversized:
        return "Too large to sync \u2014 " + ByteCountFormatter::format(reason.payloadBytes) + " (limit " +
               ByteCountFormatter::format(reason.limitBytes) + ")";
    case Kind::rejectedByTransport:
        return "Too large to sync (limit " + ByteCountFormatter::format(reason.limitBytes) + ")";
    case Kind::inboundApplyFailed:
        return "Damaged data from another device was skipped";
    case Kind::pushFailed:
        return "Couldn't be uploaded";
    case Kind::remoteUnreadable:
        return "Synced item couldn't be read";
    case Kind::undecryptableLocal:
        return "Can't be read on this computer, so it can't sync";
    case Kind::heldBackAfterLongAbsence:
        return "Not synced \u2014 it may have been deleted on another computer while this one was away";
    }
    // Reached only by a kind that has no case above; its caption is empty.
    return {};
}

} // namespace SyncIssueSummary

} // namespace velmora
