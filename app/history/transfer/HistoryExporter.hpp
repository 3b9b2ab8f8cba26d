#pragma once

#include "app/history/transfer/HistoryTransfer.hpp"
#include "platform/foundation/Dates.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velmora {

class Clock;
class Executor;
class HistoryExportSource;
class PasswordKDF;
class UserDefaults;
struct ClipboardData;
struct ExportItem;
struct HistoryExportRow;

// Exports the whole history, loaded clips and unloaded rows, into one export
// archive. Rows, payload reads and conversions happen on the main executor in
// row order; the writer (with its costly password function) is made on the
// background executor, and each append, the finish and a cancel run there too,
// one at a time: the export waits for each append before it reads the next
// payload, so one clip is in memory at a time. A clip whose payload cannot be
// read is counted, not fatal. A cancelled or failed export leaves neither a
// staging file nor a destination file.
class HistoryExporter {
public:
    static constexpr const char* requiresPasswordKey = "exportRequiresPassword";

    struct Dependencies {
        HistoryExportSource& source;
        // The archive header's generator text (appGenerator() in the app).
        std::string generator;
        const PasswordKDF& passwordKDF;
        // Where "exportRequiresPassword" is read.
        UserDefaults& defaults;
        Executor& main;
        // Where the writer is made and written to.
        Executor& background;
        // The archive's export time.
        const Clock& clock;
        // When present, overrides the setting: true allows, false forbids plain exports.
        std::optional<bool> plainAllowed = std::nullopt;
        // Where the writer stages; none: the "export-staging" scratch folder.
        std::optional<std::filesystem::path> stagingDirectory = std::nullopt;
        // Why the history the source lists is not the whole history (rows of its store that did
        // not open); none: it is. An export of a part would pass for a copy of the whole.
        std::function<std::optional<std::string>()> whyHistoryIsNotWhole = nullptr;
    };

    explicit HistoryExporter(Dependencies dependencies);

    // Writes every row's clip to `destination`; refused with the reason, before anything is made,
    // while the history is not whole (whyHistoryIsNotWhole). A password that is present and
    // not empty seals the archive; without one the export is plain, refused with
    // ExportError(plainNotAllowed) before anything is made unless plain exports
    // are allowed (an empty password then fails in the writer, emptyPassword).
    // `progress` (main executor) gets (clips done, rows) after every clip.
    // Cancellation is looked at before each clip only: it cancels the writer and
    // throws CancelledError. The staging folder's, the writer's and an append's
    // or finish's errors propagate.
    Task<HistoryExportSummary> exportTo(std::filesystem::path destination, std::optional<std::string> password,
                                        HistoryTransferProgress progress, CancellationToken cancellation = {});

    // "Velmora <version> (<build>)" of this build, "unknown" for a part it lacks.
    static std::string appGenerator();
    static std::string generatorText(std::optional<std::string_view> version, std::optional<std::string_view> build);
    // The row and its payload as an archive item. Its dates are rounded to the
    // millisecond; one outside the years an archive writes is written at the
    // nearest end of them, and a creation date that is not finite is `exportedAt`.
    static ExportItem item(const HistoryExportRow& row, const ClipboardData& clip, Date exportedAt);
    // The format word of an exported image: the declared format when there is
    // one, else what the first bytes show ("tiff" when they show nothing known).
    static std::string imageExtension(std::span<const std::uint8_t> bytes, const std::optional<std::string>& declared);

private:
    bool plainExportAllowed() const;

    HistoryExportSource& source_;
    std::string generator_;
    const PasswordKDF& passwordKDF_;
    UserDefaults& defaults_;
    Executor& main_;
    Executor& background_;
    const Clock& clock_;
    std::optional<bool> plainAllowed_;
    std::optional<std::filesystem::path> stagingDirectory_;
    std::function<std::optional<std::string>()> whyHistoryIsNotWhole_;
};

} // namespace velmora
