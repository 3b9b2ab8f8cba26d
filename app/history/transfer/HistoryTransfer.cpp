#include "app/history/transfer/HistoryTransfer.hpp"

namespace velmora {

ExportError::ExportError(Code code) : std::runtime_error(description(code)), code_(code) {}

const char* ExportError::description(Code code) {
    switch (code) {
    case Code::plainNotAllowed:
        return "Only password-protected exports are allowed.";
    }
    return "The export was refused.";
}

HistoryImportError::HistoryImportError(Code code, HistoryImportSummary summary)
    : std::runtime_error(code == Code::stoppedPartway ? "The import stopped partway"
                                                       : "The archive holds too many items"),
      code_(code), summary_(summary) {}

HistoryImportError HistoryImportError::stoppedPartway(HistoryImportSummary summary) {
    return HistoryImportError(Code::stoppedPartway, summary);
}

HistoryImportError HistoryImportError::tooManyItems() { return HistoryImportError(Code::tooManyItems, {}); }

} // namespace velmora
