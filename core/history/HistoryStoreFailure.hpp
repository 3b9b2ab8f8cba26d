#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace velmora {

// A failure of the history database. Carries codes and names only; the
// opener decides what to log.
class HistoryStoreFailure : public std::runtime_error {
public:
    enum class Code {
        openFailed,           // resultCode: opening a connection failed
        pragmaMismatch,       // text: "<name>=<value read back>"
        sqliteError,          // resultCode
        duplicateClipID,      // text: the clip id
        clipNotFound,         // text: the clip id
        checkpointIncomplete, // busy, log, checkpointed of the last attempt
        fullfsyncFailed,      // resultCode: the error of the flush
        storeClosed,
        ridCollisionExhausted,
        diskFull,             // resultCode: the SQLite result of the write the full disk refused
    };

    static HistoryStoreFailure openFailed(std::int32_t resultCode);
    static HistoryStoreFailure pragmaMismatch(const std::string& nameAndValue);
    static HistoryStoreFailure sqliteError(std::int32_t resultCode);
    static HistoryStoreFailure duplicateClipID(const std::string& id);
    static HistoryStoreFailure clipNotFound(const std::string& id);
    static HistoryStoreFailure checkpointIncomplete(std::int32_t busy, std::int32_t log, std::int32_t checkpointed);
    static HistoryStoreFailure fullfsyncFailed(std::int32_t errorCode);
    static HistoryStoreFailure storeClosed();
    static HistoryStoreFailure ridCollisionExhausted();
    static HistoryStoreFailure diskFull(std::int32_t resultCode);

    Code code() const { return code_; }
    std::int32_t resultCode() const { return resultCode_; }
    const std::string& text() const { return text_; }
    std::int32_t busy() const { return busy_; }
    std::int32_t log() const { return log_; }
    std::int32_t checkpointed() const { return checkpointed_; }

    friend bool operator==(const HistoryStoreFailure& lhs, const HistoryStoreFailure& rhs) {
        return lhs.code_ == rhs.code_ && lhs.resultCode_ == rhs.resultCode_ && lhs.text_ == rhs.text_ &&
               lhs.busy_ == rhs.busy_ && lhs.log_ == rhs.log_ && lhs.checkpointed_ == rhs.checkpointed_;
    }

private:
    HistoryStoreFailure(Code code, std::int32_t resultCode, std::string text, std::int32_t busy = 0,
                        std::int32_t log = 0, std::int32_t checkpointed = 0);
    Code code_;
    std::int32_t resultCode_;
    std::string text_;
    std::int32_t busy_;
    std::int32_t log_;
    std::int32_t checkpointed_;
};

} // namespace velmora
