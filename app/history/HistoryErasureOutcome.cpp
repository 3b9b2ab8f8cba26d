/*
 * Folds the leftovers of several erasure parts into one outcome, noting failed steps in first-seen
 * order.
 */
#include "app/history/HistoryErasureOutcome.hpp"

#include <algorithm>

namespace velmora {

void HistoryErasureOutcome::noteFailedStep(const std::string& step) {
    if (std::find(failedSteps.begin(), failedSteps.end(), step) == failedSteps.end()) failedSteps.push_back(step);
}

void HistoryErasureOutcome::include(const HistoryErasureOutcome& other) {
    // Ids are appended unchecked, so one present in both outcomes is listed twice.
    dataLeftFor.insert(dataLeftFor.end(), other.dataLeftFor.begin(), other.dataLeftFor.end());
    for (const auto& step : other.failedSteps) noteFailedStep(step);
}

std::string HistoryErasureOutcome::failedStepsText() const {
    std::string joined;
    // "payloads" then "categories" gives "payloads,categories"; no steps give an empty string.
    for (const auto& step : failedSteps) joined += (joined.empty() ? "" : ",") + step;
    return joined;
}

} // namespace velmora
