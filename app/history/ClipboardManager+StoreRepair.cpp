#include "app/history/ClipboardManager.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/history/HistoryIndexCodec.hpp"
#include "app/history/HistoryStoreRepair.hpp"
#include "core/history/HistoryStoreSalvage.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

namespace velmora {

std::string ClipboardManager::HistoryStoreAttention::title() const {
    switch (kind) {
    case Kind::damagedFileSetAside: return "Velmora repaired its clipboard history";
    case Kind::unavailable: return "Velmora can't open its clipboard history";
    }
    return "Velmora";
}

std::string ClipboardManager::HistoryStoreAttention::message() const {
    switch (kind) {
    case Kind::damagedFileSetAside: {
        const std::string clips = recoveredClips == 1 ? "1 clip" : std::to_string(recoveredClips) + " clips";
        return "history.sqlite was damaged and could not be read. Velmora kept it as " + setAsideName +
               " in its data folder, recovered " + clips + " from it into a new history, and saves new copies again.";
    }
    case Kind::unavailable:
        return "history.sqlite can't be opened: the disk is full or failing. Your saved clips stay on disk but "
               "aren't shown, and new copies aren't saved. Free some disk space; Velmora opens the history again "
               "by itself.";
    }
    return {};
}

std::string ClipboardManager::HistoryStoreAttention::toolTip() const {
    switch (kind) {
    case Kind::damagedFileSetAside:
        return "Velmora — history.sqlite was damaged: " + std::to_string(recoveredClips) +
               " clips recovered, the damaged file kept as " + setAsideName;
    case Kind::unavailable: return "Velmora — the clipboard history can't be opened (disk full?); copies aren't saved";
    }
    return "Velmora";
}

void ClipboardManager::raiseHistoryStoreAttention(HistoryStoreAttention attention) {
    if (historyStoreAttention.get() == attention) return;
    historyStoreAttention.set(std::move(attention));
    notificationCenter_.post(historyStoreAttentionRaised);
}

void ClipboardManager::acknowledgeHistoryStoreAttention() {
    const auto& attention = historyStoreAttention.get();
    if (!attention || attention->kind != HistoryStoreAttention::Kind::damagedFileSetAside) return;
    historyStoreAttention.set(std::nullopt);
}

Task<bool> ClipboardManager::handleUnreadableHistoryStore(const std::exception_ptr& failure) {
    if (HistoryStoreSalvage::showsDamage(failure)) {
        Task<bool> settingAside = setAsideDamagedHistoryStore();
        co_return co_await std::move(settingAside);
    }
    if (HistoryStoreSalvage::mayPass(failure)) {
        scheduleHistoryStoreReopen();
        co_return false;
    }
    logger_.error("history.sqlite is left unread and is not tried again this session");
    co_return false;
}

Task<bool> ClipboardManager::setAsideDamagedHistoryStore() {
    std::weak_ptr<bool> alive = alive_;
    const auto url = getHistoryStoreURL();
    if (!url) co_return false;
    if (!keyAvailable()) {
        logger_.error("history.sqlite is damaged and the key is not available to read what is left of it; left it in "
                      "place");
        co_return false;
    }
    // The damaged database is let go before its files move.
    damagedStoreReplaced_ = true;
    if (auto store = std::move(historyStore_)) {
        historyStore_.reset();
        writes_.storeDetached();
        Task<void> closing = store->close();
        co_await std::move(closing);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return false;
    }
    const Date at = now();
    const HistoryStoreEnvelope::OpenFunction open = envelopeOpener();
    const HistoryStoreRepair::Seal seal = [&encryption = encryptionManager_](std::span<const std::uint8_t> plaintext) {
        return encryption.encrypt(plaintext, HistoryIndexCodec::sealedLabel());
    };
    // On the history write queue: the set-aside copy is one of the history's files.
    co_await resumeOn(historyWriteQueue_);
    std::optional<HistoryStoreRepair::Outcome> outcome;
    std::string failure;
    try {
        outcome = HistoryStoreRepair::setAsideDamaged(*url, at, open, seal);
    } catch (const std::exception& error) {
        failure = error.what();
    }
    co_await resumeOn(main_);
    if (!alive.lock()) co_return false;
    if (!outcome) {
        logger_.error("history.sqlite is damaged and could not be set aside ({}); left it in place, unread",
                      {pub(failure)});
        co_return false;
    }
    const std::string name = outcome->setAside.filename().string();
    logger_.error("history.sqlite was damaged: moved it aside to {} (kept, not deleted); {} of its clip rows still "
                  "open and are restored from {}; {} records that look like rows did not open and stay only there",
                  {pub(name), pub(outcome->readableRows),
                   pub(outcome->recoveryCopy ? outcome->recoveryCopy->filename().string() : std::string("no copy")),
                   pub(outcome->unopenedRows)});
    audit("setAsideDamagedStore", name);
    HistoryStoreAttention repaired;
    repaired.kind = HistoryStoreAttention::Kind::damagedFileSetAside;
    repaired.setAsideName = name;
    damagedStoreSetAside_ = std::move(repaired);
    co_return true;
}

void ClipboardManager::noteHistoryStoreWriteFailure(const std::exception_ptr& failure) {
    if (!HistoryStoreSalvage::showsDamage(failure) || damagedStoreReplaced_) return;
    damagedStoreReplaced_ = true;
    logger_.error("history.sqlite turned out damaged while writing to it; it is set aside and replaced");
    // The replacement waits for the chain, the write that failed with it.
    replaceDamagedHistoryStore();
}

void ClipboardManager::replaceDamagedHistoryStore() {
    if (historyStoreCutOverTask_ || !isHistoryStoreCutOver_) return;
    replaceHistoryStore([this]() -> Task<void> {
        // Taken before the first wait: the frame reaches the manager, not this closure.
        ClipboardManager& manager = *this;
        Executor& main = manager.main_;
        std::weak_ptr<bool> alive = manager.alive_;
        Task<bool> settingAside = manager.setAsideDamagedHistoryStore();
        const bool setAside = co_await std::move(settingAside);
        co_await resumeOn(main);
        if (!alive.lock() || !setAside) co_return;
        // The rows only the damaged file held come back from the copy at the next launch.
        if (auto repaired = std::move(manager.damagedStoreSetAside_)) {
            manager.damagedStoreSetAside_.reset();
            repaired->recoveredClips =
                static_cast<std::int64_t>(manager.history_.items().size() + manager.history_.unloadedRows().size());
            manager.raiseHistoryStoreAttention(std::move(*repaired));
        }
    });
}

void ClipboardManager::scheduleHistoryStoreReopen() {
    HistoryStoreAttention unavailable;
    unavailable.kind = HistoryStoreAttention::Kind::unavailable;
    raiseHistoryStoreAttention(unavailable);
    if (historyStoreReopenTimer_) return;
    logger_.error("history.sqlite is tried again every {} s and at the next copy", {pub(historyStoreReopenInterval.count())});
    std::weak_ptr<bool> alive = alive_;
    historyStoreReopenTimer_ = main_.postAfter(historyStoreReopenInterval, [this, alive] {
        if (!alive.lock()) return;
        historyStoreReopenTimer_.reset();
        spawn(main_, reopenHistoryStoreAndLoad());
    });
}

Task<bool> ClipboardManager::reopenHistoryStoreAndLoad() {
    std::weak_ptr<bool> alive = alive_;
    if (isHistoryLoaded_ || !historyIndexLeftUnread_ || launchLoad_.historyIndexAwaitsKey()) co_return isHistoryLoaded_;
    if (historyStoreReopenInFlight_) co_return false;
    historyStoreReopenInFlight_ = true;
    if (historyStoreReopenTimer_) {
        historyStoreReopenTimer_->cancel();
        historyStoreReopenTimer_.reset();
    }
    quietHistoryStoreOpen_ = true;
    const bool opens = openHistoryStoreIfNeeded(false) != nullptr;
    quietHistoryStoreOpen_ = false;
    // A file found damaged now is set aside by the load.
    if (opens || HistoryStoreSalvage::showsDamage(lastHistoryStoreOpenFailure_)) {
        if (opens) logger_.notice("history.sqlite opens again; loading the history");
        Task<void> loading = loadClipboardHistory();
        co_await std::move(loading);
        co_await resumeOn(main_);
        if (!alive.lock()) co_return false;
    } else if (HistoryStoreSalvage::mayPass(lastHistoryStoreOpenFailure_)) {
        scheduleHistoryStoreReopen();
    } else {
        logger_.error("history.sqlite is left unread and is not tried again this session");
    }
    // A load that failed again has asked for the next try itself when one may help.
    historyStoreReopenInFlight_ = false;
    co_return isHistoryLoaded_;
}

} // namespace velmora
