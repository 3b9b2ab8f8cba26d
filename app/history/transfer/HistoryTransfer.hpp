#pragma once

#include <cstdint>
#include <functional>
#include <stdexcept>

namespace velmora {

// What an export wrote: the item records, and the clips left out because their
// stored payload could not be read, opened or decoded.
struct HistoryExportSummary {
    std::int64_t exported = 0;
    std::int64_t unreadable = 0;
    friend bool operator==(const HistoryExportSummary&, const HistoryExportSummary&) = default;
};

// What an import did with the items it handled; the three add up to that number.
struct HistoryImportSummary {
    std::int64_t added = 0;
    std::int64_t alreadyThere = 0;
    std::int64_t notKept = 0;
    friend bool operator==(const HistoryImportSummary&, const HistoryImportSummary&) = default;
};

// The exporter's own refusal. what() is the sentence shown to the user.
class ExportError : public std::runtime_error {
public:
    enum class Code { plainNotAllowed };
    explicit ExportError(Code code);
    Code code() const { return code_; }
    static const char* description(Code code);

private:
    Code code_;
};

// Why an import stopped. stoppedPartway carries the tally at the stop (at least one clip was
// added, and those clips stay), and whether it stopped because the disk is full; tooManyItems
// means nothing was stored.
class HistoryImportError : public std::runtime_error {
public:
    enum class Code { stoppedPartway, tooManyItems };
    static HistoryImportError stoppedPartway(HistoryImportSummary summary, bool outOfSpace = false);
    static HistoryImportError tooManyItems();
    Code code() const { return code_; }
    const HistoryImportSummary& summary() const { return summary_; }
    bool stoppedOutOfSpace() const { return outOfSpace_; }

private:
    HistoryImportError(Code code, HistoryImportSummary summary, bool outOfSpace = false);
    Code code_;
    HistoryImportSummary summary_;
    bool outOfSpace_ = false;
};

// Progress of an export or import: items handled so far and the total. Called on the main
// executor.
using HistoryTransferProgress = std::function<void(std::int64_t done, std::int64_t total)>;

} // namespace velmora
