#include "app/history/HistorySyncIngest.hpp"

#include "app/history/ClipHistory.hpp"
#include "app/history/ClipRewriteLane.hpp"

#include "app/history/ClipMetadataTable.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "app/security/secrets/HeuristicSecretRegistry.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include <exception>

namespace velmora {

// A refused replacement is reported as the item's failure, so the pass fetches
// the content again instead of counting the snippet as brought up to date.
void HistorySyncIngest::refusePeerContent(const std::string& id, std::exception_ptr error) {
    logger_.error("Refused peer content for {}: {}", {pub(id), pub(exceptionDescription(error))});
    lastError = std::move(error);
}

Task<void> HistorySyncIngest::replaceAuthoredContent(std::int64_t, std::string id, EncryptedData encrypted,
                                                    std::int64_t revision, bool bound) {
    if (!bound) co_return;
    std::weak_ptr<bool> alive = reads_.lifetime();
    // In turn with the snippet's own edits being saved, so neither write lands over the other.
    auto enter = rewrites_.enter(id);
    const auto lease = co_await std::move(enter);
    if (!alive.lock()) co_return;

    OpenedPeerPayload opened;
    try {
        auto open = openPeerPayloadOffMain(encrypted);
        opened = co_await std::move(open);
    } catch (...) {
        if (alive.lock()) refusePeerContent(id, std::current_exception());
        co_return;
    }
    if (!alive.lock()) co_return;
    ClipboardData data = std::move(opened.data);
    const std::int64_t plaintextBytes = opened.plaintextBytes;

    bool sensitive = data.hasSensitiveData.value_or(false);
    if (!sensitive && data.text) {
        auto scan = containsSecretBeyondBoundOffMain(*data.text);
        sensitive = co_await std::move(scan);
        if (!alive.lock()) co_return;
    }
    try {
        // Stored as received: the payload was sealed for this computer already.
        auto write = writePeerPayload(id, encrypted);
        co_await std::move(write);
    } catch (...) {
        if (alive.lock()) refusePeerContent(id, std::current_exception());
        co_return;
    }
    if (!alive.lock()) co_return;

    const auto found = history_.indexOf(id);
    if (!found) {
        auto drop = dropPeerPayloadOfVanishedClip(id);
        co_await std::move(drop);
        co_return;
    }
    const std::size_t position = static_cast<std::size_t>(*found);
    const VelmoraItem old = history_.at(position);

    VelmoraItem replaced = clipWithPeerContent(old, old, data, plaintextBytes, sensitive || peerTextHoldsSecret(data));
    replaced.kind = ClipboardItemKind::authored;
    replaced.title = data.title;

    installPeerContent(position, replaced, revision, plaintextBytes);
    logger_.info("Adopted peer content for authored item {}", {pub(id)});
}

} // namespace velmora
