#pragma once

#include "app/history/CopyOutcomeRoad.hpp"

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::testing {

// Records what the history tells of the copies, as it tells it.
class RecordingCopyOutcomes final : public CopyOutcomeListener {
public:
    void copyOutcomeRecorded(const CopyOutcomeRecord& record) override { recorded.push_back(record); }
    void copyFailureAcknowledged() override { ++acknowledgements; }
    void copiesHeldBack(double retryAfter) override { heldBack.push_back(retryAfter); }
    void copiesNotSaved(CopyFailure failure) override { notSaved.push_back(failure); }
    void clipboardWriteRefused(const std::string& reason) override { writesRefused.push_back(reason); }
    void clipRestoreUnread(const std::string& reason) override { restoresUnread.push_back(reason); }

    std::vector<CopyOutcomeRecord> recorded;
    std::size_t acknowledgements = 0;
    // The waits told with each flood held back, in order.
    std::vector<double> heldBack;
    std::vector<CopyFailure> notSaved;
    // The reason of each copy-back the desktop refused, in order.
    std::vector<std::string> writesRefused;
    // The reason of each picture offered before its read whose payload did not open, in order.
    std::vector<std::string> restoresUnread;
};

} // namespace velmora::testing
