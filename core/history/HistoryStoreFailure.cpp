/*
 * Builds the exceptions of the history database, each pairing a code with a fixed message and the
 * details of that case. The named factories pass their details to one constructor, which takes the
 * message from describe and stores the rest in fields.
 */
#include "core/history/HistoryStoreFailure.hpp"

#include <utility>

namespace velmora {

namespace {

// Only numeric result codes reach the message, as in "history.sqlite failed (5)". Clip ids,
// settings and checkpoint numbers are left out and have to be read from the fields.
std::string describe(HistoryStoreFailure::Code code, std::int32_t resultCode) {
    using Code = HistoryStoreFailure::Code;
    switch (code) {
    case Code::openFailed: return "history.sqlite could not be opened (" + std::to_string(resultCode) + ")";
    case Code::pragmaMismatch: return "history.sqlite refused a connection setting";
    case Code::sqliteError: return "history.sqlite failed (" + std::to_string(resultCode) + ")";
    case Code::duplicateClipID: return "history.sqlite already holds this clip";
    case Code::clipNotFound: return "history.sqlite holds no such clip";
    case Code::checkpointIncomplete: return "history.sqlite could not checkpoint its log";
    case Code::fullfsyncFailed: return "history.sqlite could not be flushed to disk (" + std::to_string(resultCode) + ")";
    case Code::storeClosed: return "history.sqlite is closed";
    case Code::ridCollisionExhausted: return "history.sqlite found no free row id";
    case Code::diskFull:
        return "history.sqlite could not be written: the disk is full (" + std::to_string(resultCode) + ")";
    }
    // Reached only for a value outside the enumerators above. Without a default label, compilers
    // can warn when a new code has no message.
    return "history.sqlite failed";
}

} // namespace

HistoryStoreFailure::HistoryStoreFailure(Code code, std::int32_t resultCode, std::string text, std::int32_t busy,
                                         std::int32_t log, std::int32_t checkpointed)
    : std::runtime_error(describe(code, resultCode)),
      code_(code),
      resultCode_(resultCode),
      text_(std::move(text)),
      busy_(busy),
      log_(log),
      checkpointed_(checkpointed) {}

HistoryStoreFailure HistoryStoreFailure::openFailed(std::int32_t resultCode) {
    return HistoryStoreFailure(Code::openFailed, resultCode, "");
}
// The setting is kept as the failure's text, while the message says only that one was refused.
HistoryStoreFailure HistoryStoreFailure::pragmaMismatch(const std::string& nameAndValue) {
    return HistoryStoreFailure(Code::pragmaMismatch, 0, nameAndValue);
}
HistoryStoreFailure HistoryStoreFailure::sqliteError(std::int32_t resultCode) {
    return HistoryStoreFailure(Code::sqliteError, resultCode, "");
}
HistoryStoreFailure HistoryStoreFailure::duplicateClipID(const std::string& id) {
    return HistoryStoreFailure(Code::duplicateClipID, 0, id);
}
HistoryStoreFailure HistoryStoreFailure::clipNotFound(const std::string& id) {
    return HistoryStoreFailure(Code::clipNotFound, 0, id);
}
// The one case that fills the three checkpoint numbers; the other factories leave them at their
// defaults.
HistoryStoreFailure HistoryStoreFailure::checkpointIncomplete(std::int32_t busy, std::int32_t log,
                                                              std::int32_t checkpointed) {
    return HistoryStoreFailure(Code::checkpointIncomplete, 0, "", busy, log, checkpointed);
}
// This error code shares a field with the result codes of the other cases, so look at the
// failure's code before interpreting the number.
HistoryStoreFailure HistoryStoreFailure::fullfsyncFailed(std::int32_t errorCode) {
    return HistoryStoreFailure(Code::fullfsyncFailed, errorCode, "");
}
HistoryStoreFailure HistoryStoreFailure::storeClosed() { return HistoryStoreFailure(Code::storeClosed, 0, ""); }
HistoryStoreFailure HistoryStoreFailure::ridCollisionExhausted() {
    return HistoryStoreFailure(Code::ridCollisionExhausted, 0, "");
}

// Has its own code, so callers can tell a full disk from sqliteError without examining the number.
HistoryStoreFailure HistoryStoreFailure::diskFull(std::int32_t resultCode) {
    return HistoryStoreFailure(Code::diskFull, resultCode, "");
}

} // namespace velmora
