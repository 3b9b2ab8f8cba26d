/*
 * Works out which files a clip points to and caches the answer by clip id. detailFileTargets
 * answers at once, from the cache or else from the clip's text, while refreshDetailFileTargets
 * reads the stored payload, resolves it on the background executor when there is one, and updates
 * the cache. The refresh checks that the pane still exists after each wait before it touches a
 * member.
 */
#include "app/popup/PopupDetailPane.hpp"

#include "app/model/ClipboardData.hpp"
#include "app/model/VelmoraItem.hpp"

#include "app/popup/DetailPaneContent.hpp"
#include "app/popup/PopupHistory.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

namespace {

// The existence checks of a file clip's targets, away from the UI thread: a
// path on a slow or hung mount must not freeze the popup.
Task<std::vector<std::string>> resolveDetailFileTargetsOn(Executor& background, std::string content,
                                                          std::optional<ClipboardData> payload,
                                                          std::filesystem::path home) {
    // The arguments are the coroutine's own copies, so the work after this hop reads nothing that
    // belongs to the pane.
    co_await resumeOn(background);
    co_return DetailPaneContent::resolveFileTargets(content, payload, home);
}

} // namespace

std::vector<std::string> PopupDetailPane::detailFileTargets(const VelmoraItem& item) {
    const auto cache = cachedDetailFileTargets_.get();
    // An empty cached list is an answer too and is returned as it is, without a fall back to the
    // text.
    if (const auto found = cache.find(item.id); found != cache.end()) return found->second;
    // Worked out without the payload and not cached, so it cannot stand in for the result of a
    // refresh.
    return DetailPaneContent::resolveFileTargets(item.content, std::nullopt, detailHomeFolder_);
}

Task<void> PopupDetailPane::refreshDetailFileTargets(VelmoraItem item) {
    // Copied to a local before the first wait, because the member goes away with the pane.
    const std::weak_ptr<bool> alive = alive_;
    std::optional<ClipboardData> payload;
    std::optional<std::string> readFailure;
    // A loader that is set replaces the history as the source. With either source, a failed read
    // leaves the payload empty and the text alone decides.
    if (detailClipboardDataLoader_) {
        // A copy: the model (and its seam) may go away while the load runs.
        const auto loader = detailClipboardDataLoader_;
        try {
            auto loading = loader(item.id);
            payload = co_await std::move(loading);
        } catch (const std::exception& error) {
            readFailure = error.what();
        }
    } else {
        try {
            auto reading = ports_.history.clips().retrieveClipboardData(item.id);
            payload = co_await std::move(reading);
        } catch (const std::exception& error) {
            readFailure = error.what();
        }
    }
    // Gone while the payload was read: nothing is written.
    if (const auto held = alive.lock(); !held || !*held) co_return;
    if (readFailure) {
        logger_.info("The pane's payload read failed; file targets come from the clip's text: {}",
                     {priv(*readFailure)});
    }

    std::vector<std::string> targets;
    if (ports_.background != nullptr) {
        auto resolving = resolveDetailFileTargetsOn(*ports_.background, item.content, std::move(payload), detailHomeFolder_);
        targets = co_await std::move(resolving);
        if (const auto held = alive.lock(); !held || !*held) co_return;
    } else {
        targets = DetailPaneContent::resolveFileTargets(item.content, payload, detailHomeFolder_);
    }

    // Read only now, after the waits, so that entries stored by other refreshes in the meantime
    // are kept. An equal result is not set again.
    auto cache = cachedDetailFileTargets_.get();
    if (const auto found = cache.find(item.id); found != cache.end() && found->second == targets) co_return;
    cache[item.id] = std::move(targets);
    cachedDetailFileTargets_.set(std::move(cache));
}

} // namespace velmora
