/*
 * Supplies the codes and fixed message texts of the transfer errors. The import error's
 * constructor is private, so callers build one through the two factories, and a tooManyItems error
 * carries a tally of zeros.
 */
#include "app/history/transfer/HistoryTransfer.hpp"

namespace velmora {

ExportError::ExportError(Code code) : std::runtime_error(description(code)), code_(code) {}

const char* ExportError::description(Code code) {
    switch (code) {
    case Code::plainNotAllowed:
        return "Only password-protected exports are allowed.";
    }
    // Reached only by a value outside the enum, since the switch returns for its one code.
    return "The export was refused.";
}

HistoryImportError::HistoryImportError(Code code, HistoryImportSummary summary, bool outOfSpace)
    : std::runtime_error(code == Code::stoppedPartway ? "The import stopped partway"
                                                       : "The archive holds too many items"),
      code_(code), summary_(summary), outOfSpace_(outOfSpace) {}

HistoryImportError HistoryImportError::stoppedPartway(HistoryImportSummary summary, bool outOfSpace) {
    return HistoryImportError(Code::stoppedPartway, summary, outOfSpace);
}

HistoryImportError HistoryImportError::tooManyItems() { return HistoryImportError(Code::tooManyItems, {}); }

} // namespace velmora
