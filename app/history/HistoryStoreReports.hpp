#pragma once

#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/runtime/Task.hpp"

#include <exception>

namespace velmora {

// What the store's writer tells of history.sqlite as it goes: the file opened or refused, a
// write that failed, and the retry a durable save may wait for. The writer knows no component
// above it; the store's recovery answers (HistoryStoreWriter::reportStoreTo).
class HistoryStoreReports {
public:
    virtual ~HistoryStoreReports() = default;
    // An open of history.sqlite failed (the failure is kept and logged), or succeeded.
    virtual void historyStoreOpenFailed(std::exception_ptr failure) = 0;
    virtual void historyStoreOpened() = 0;
    // A row write or deletion failed; none when its failure is not known.
    virtual void noteHistoryStoreWriteFailure(const std::exception_ptr& failure) = 0;
    // Whether a retry of a history.sqlite the disk refused is due.
    virtual bool reopenIsDue() const = 0;
    // Opens history.sqlite again and, when it opens, loads the history; answers whether the
    // history is loaded.
    virtual Task<bool> reopenHistoryStoreAndLoad() = 0;
};

// What the store's writes tell the history's load above the writer, which decides what follows
// (the cut-over on the first write among it); the launch load answers
// (HistoryStoreWriter::reportWritesTo).
class HistoryWriteReports {
public:
    virtual ~HistoryWriteReports() = default;
    // A row write or a durable save of a loaded history is about to start.
    virtual void historyStoreWriteAsked() = 0;
    // A background save is asked: true when the load holds it back until it has merged.
    virtual bool deferHistoryWriteUntilLoaded() = 0;
    // Whether a launch load is under way, and the wait for it (a quit waits for the load).
    virtual bool historyLoadUnderWay() const = 0;
    virtual Task<void> loadClipboardHistory() = 0;
    // The store's writes have landed and stayed quiet (or a quit saved them): the record of the
    // popup's first page is due. False when nothing was recorded.
    virtual Task<bool> writeLaunchPage(HistoryStoreEnvelope::SealFunction seal) = 0;
};

} // namespace velmora
