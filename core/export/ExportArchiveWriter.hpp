#pragma once

#include <algorithm>

#include "core/export/ExportArchive.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class PasswordKDF;
class SymmetricKey;
struct ExportItem;

// The Argon2id cost a caller may choose for a sealed archive. The salts are
// not a choice: every archive draws its own fresh ones, so no two archives
// share a key even under the same password.
struct ExportKDFCost {
    std::int64_t memoryKiB = ExportArchive::defaultMemoryKiB;
    std::int64_t iterations = ExportArchive::defaultIterations;
    std::int64_t parallelism = ExportArchive::defaultParallelism;
};

// Writes one export archive record by record into a private staging file and
// puts it at the destination only once it is complete, replacing an existing
// file in one step. Staging files are named "velmora-export-<UUID>.partial",
// created exclusively with mode 0600 (never through a symbolic link) and
// hold an exclusive flock for the writer's life, so a sweep removes only the
// files of writers that died. Not thread-safe; one owner calls it.
class ExportArchiveWriter {
public:
    static constexpr std::string_view stagingPrefix = "velmora-export-";
    static constexpr std::string_view stagingSuffix = ".partial";

    // Without a password the archive is plain and `cost` is ignored. With
    // one, the header names `cost` (or the defaults) with fresh salts. Fails,
    // before any file exists, with unsupportedParameters for a cost outside
    // the accepted bounds, with emptyPassword for a password of no
    // characters, or with the password function's own error. The staging
    // folder must be a folder of ours that others cannot enter, reached
    // without a symbolic link; otherwise, or when the staging file cannot be
    // made, std::system_error. On return the staging file holds the header line.
    ExportArchiveWriter(std::filesystem::path destination, std::optional<std::string_view> password,
                        std::string generator, Date exportedAt, std::optional<ExportKDFCost> cost,
                        const PasswordKDF& passwordKDF, const std::filesystem::path& stagingDirectory);
    ExportArchiveWriter(std::filesystem::path destination, std::optional<std::string_view> password,
                        std::string generator, Date exportedAt, const PasswordKDF& passwordKDF,
                        const std::filesystem::path& stagingDirectory);
    // An unfinished archive is cancelled.
    ~ExportArchiveWriter();

    ExportArchiveWriter(const ExportArchiveWriter&) = delete;
    ExportArchiveWriter& operator=(const ExportArchiveWriter&) = delete;

    // One item record. recordTooLarge for a record over maxRecordBytes (nothing
    // written, still accepting); a failed write propagates and leaves the
    // counts as they were. Calling it after finish or cancel aborts.
    void append(const ExportItem& item);
    // The end record, a flush to disk, then the archive at the destination;
    // the staging file is gone afterwards, whatever happened. Once only.
    void finish();
    // Abandons the archive and removes the staging file; later calls do nothing.
    void cancel() noexcept;

    const std::filesystem::path& destination() const { return destination_; }
    const std::filesystem::path& staging() const { return staging_; }
    bool isEncrypted() const { return key_ != nullptr; }
    const std::string& headerLine() const { return headerLine_; }
    // Places by copying into a file beside the destination even when staging
    // and destination share a file system (the path taken across file systems).
    void setPlacesByCopy(bool placesByCopy) { placesByCopy_ = placesByCopy; }
    // The largest record taken, maxRecordBytes unless lowered (a test of the bound need not
    // build a record of 256 MiB); never above maxRecordBytes.
    void setMaxRecordBytes(std::size_t bytes) { maxRecordBytes_ = std::min(bytes, ExportArchive::maxRecordBytes); }

    // Removes the staging files in `directory` whose lock can be taken at once;
    // nothing else is touched and nothing is reported.
    static void removeAbandonedStagingFiles(const std::filesystem::path& directory) noexcept;

private:
    void createStagingFile(const std::filesystem::path& stagingDirectory);
    void write(std::string_view record, bool last);
    void place();
    void placeByCopy(bool destinationExisted);
    void discardStaging() noexcept;

    std::filesystem::path destination_;
    std::filesystem::path staging_;
    std::string stagingName_;
    int directoryFd_ = -1;
    int fd_ = -1;
    std::string headerLine_;
    std::unique_ptr<SymmetricKey> key_;
    std::uint64_t index_ = 0;
    std::int64_t items_ = 0;
    bool accepting_ = true;
    bool handleClosed_ = false;
    bool placesByCopy_ = false;
    std::size_t maxRecordBytes_ = ExportArchive::maxRecordBytes;
};

} // namespace velmora
