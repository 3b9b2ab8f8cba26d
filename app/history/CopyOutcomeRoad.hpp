#pragma once

#include "app/history/CopyFailure.hpp"
#include "app/history/CopyOutcome.hpp"
#include "platform/foundation/ListenerRoad.hpp"

#include <string>

namespace velmora {

// What becomes of the copies, as the history records it: every copy's outcome, the user having
// seen the last failure, a flood of copies held back by the rate limit (told once, as it starts,
// with the seconds until copies are saved again), copies that start failing for another
// reason (told once, as they start), and a clip written back that the desktop refused because it
// has no clipboard to write to (told each time, with the reason in plain words), and a picture
// offered before its payload was read that could not be read after all. Called on the
// history's thread (the main executor), at once.
class CopyOutcomeListener {
public:
    virtual ~CopyOutcomeListener() = default;
    virtual void copyOutcomeRecorded(const CopyOutcomeRecord& record) = 0;
    virtual void copyFailureAcknowledged() = 0;
    virtual void copiesHeldBack(double retryAfter) = 0;
    virtual void copiesNotSaved(CopyFailure failure) = 0;
    virtual void clipboardWriteRefused(const std::string& reason) = 0;
    // A picture put on the clipboard before its payload was read whose payload then did not open:
    // the clipboard has been emptied; `reason` in plain words.
    virtual void clipRestoreUnread(const std::string& reason) = 0;
};

// The road the copies' outcomes travel: the history holds it as its CopyOutcomeListener (handed
// in by the assembly) and every listener connected to it hears each outcome. Thread-safe.
class CopyOutcomeRoad final : public CopyOutcomeListener, public ListenerRoad<CopyOutcomeListener> {
public:
    void copyOutcomeRecorded(const CopyOutcomeRecord& record) override {
        deliver([record](CopyOutcomeListener& listener) { listener.copyOutcomeRecorded(record); });
    }
    void copyFailureAcknowledged() override {
        deliver([](CopyOutcomeListener& listener) { listener.copyFailureAcknowledged(); });
    }
    void copiesHeldBack(double retryAfter) override {
        deliver([retryAfter](CopyOutcomeListener& listener) { listener.copiesHeldBack(retryAfter); });
    }
    void copiesNotSaved(CopyFailure failure) override {
        deliver([failure](CopyOutcomeListener& listener) { listener.copiesNotSaved(failure); });
    }
    void clipboardWriteRefused(const std::string& reason) override {
        deliver([reason](CopyOutcomeListener& listener) { listener.clipboardWriteRefused(reason); });
    }
    void clipRestoreUnread(const std::string& reason) override {
        deliver([reason](CopyOutcomeListener& listener) { listener.clipRestoreUnread(reason); });
    }
};

} // namespace velmora
