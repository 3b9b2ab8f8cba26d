#include "app/history/ImportBatchJournal.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"

#include <cerrno>
#include <cstdio>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

void ImportBatchJournal::record(const std::filesystem::path& journal, const std::vector<std::string>& ids) {
    std::string text;
    for (const std::string& id : ids) {
        text += id;
        text += '\n';
    }
    std::filesystem::path temporary = journal;
    temporary += ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) throw FileError(FileError::Reason::io, "write", temporary, errno);
    std::string_view rest = text;
    bool written = ::fchmod(fd, 0600) == 0;
    while (written && !rest.empty()) {
        const ssize_t n = ::write(fd, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            written = false;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    written = written && ::fsync(fd) == 0;
    const int code = errno;
    ::close(fd);
    if (!written) {
        ::unlink(temporary.c_str());
        throw FileError(FileError::Reason::io, "write", temporary, code);
    }
    try {
        Files::replaceDurably(temporary, journal);
    } catch (...) {
        ::unlink(temporary.c_str());
        throw;
    }
}

void ImportBatchJournal::clear(const std::filesystem::path& journal) noexcept { ::unlink(journal.c_str()); }

namespace {

// The journal's whole lines (those ended by a line feed); none as for read().
std::optional<std::vector<std::string>> readLines(const std::filesystem::path& journal) {
    // Not blocking: opening a FIFO for reading would otherwise wait for a writer.
    const int fd = ::open(journal.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular || static_cast<std::uintmax_t>(st.st_size) > ImportBatchJournal::maximumBytes) {
        ::close(fd);
        Logger("ClipboardManager")
            .error("{} is not read: {}", {pub(journal.filename().string()),
                                          pub(std::string(regular ? "it is longer than a journal can be"
                                                                  : "it is not a regular file"))});
        return std::nullopt;
    }
    std::string text;
    char buffer[65536];
    bool failed = false;
    while (text.size() <= ImportBatchJournal::maximumBytes) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    if (failed || text.size() > ImportBatchJournal::maximumBytes) return std::nullopt;
    std::vector<std::string> lines;
    std::size_t start = 0;
    // Only lines ended by a line feed: one without was being added when the run died.
    for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

bool isMarkLine(const std::string& line) { return line.starts_with('/'); }

} // namespace

std::optional<std::vector<std::string>> ImportBatchJournal::read(const std::filesystem::path& journal) {
    std::optional<std::vector<std::string>> lines = readLines(journal);
    if (lines) std::erase_if(*lines, isMarkLine);
    return lines;
}

std::optional<ImportBatchJournal::Batches> ImportBatchJournal::readBatches(const std::filesystem::path& journal) {
    const std::optional<std::vector<std::string>> lines = readLines(journal);
    if (!lines) return std::nullopt;
    // Each id under the batch whose line it follows; "" for ids before any batch line.
    std::vector<std::pair<std::string, std::string>> named;
    std::unordered_set<std::string> settled;
    std::string batch;
    for (const std::string& line : *lines) {
        if (line.starts_with(batchLine)) {
            batch = line.substr(batchLine.size());
        } else if (line.starts_with(settledLine)) {
            settled.insert(line.substr(settledLine.size()));
        } else if (!isMarkLine(line)) {
            named.emplace_back(batch, line);
        }
    }
    Batches batches;
    for (auto& [name, id] : named) {
        if (name.empty()) {
            batches.unnamed.push_back(std::move(id));
        } else {
            (settled.contains(name) ? batches.settled : batches.unsettled).push_back(std::move(id));
        }
    }
    return batches;
}

ImportBatchJournal::SweepResult ImportBatchJournal::sweep(
    const std::filesystem::path& journal, const std::function<std::filesystem::path(const std::string&)>& payloadFileOf,
    const std::function<std::unordered_set<std::string>()>& storedRowIDs,
    const std::function<bool(const std::string&)>& heldByHistory) {
    SweepResult result;
    const std::optional<Batches> batches = readBatches(journal);
    if (!batches) return result;
    result.found = true;
    std::unordered_set<std::string> stored;
    try {
        stored = storedRowIDs();
    } catch (...) {
        // Without the rows no file is known to be unused: all stay, and so does the journal.
        Logger("ClipboardManager")
            .info("An import cut short is not swept ({}); its payload files stay until the "
                  "next launch",
                  {pub(currentExceptionTypeName())});
        return result;
    }
    // A settled batch's clips were listed (or their files are gone): none of its files goes,
    // even when history.sqlite has lost their rows since.
    for (const auto* ids : {&batches->unsettled, &batches->unnamed}) {
        for (const std::string& id : *ids) {
            if (stored.contains(id) || (heldByHistory && heldByHistory(id))) continue;
            std::error_code error;
            if (std::filesystem::remove(payloadFileOf(id), error)) ++result.removed;
        }
    }
    clear(journal);
    return result;
}

namespace {

void writeJournalText(int fd, std::string_view text, const std::filesystem::path& journal) {
    while (!text.empty()) {
        const ssize_t n = ::write(fd, text.data(), text.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FileError(FileError::Reason::io, "write", journal, errno);
        text.remove_prefix(static_cast<std::size_t>(n));
    }
}

} // namespace

// How long the journal's whole lines are, up to and with its last line feed; none when it cannot be read.
std::optional<std::int64_t> ImportBatchJournal::wholeLinesLength(int fd, std::int64_t length) {
    char last = '\0';
    if (length == 0) return 0;
    if (::pread(fd, &last, 1, static_cast<off_t>(length - 1)) != 1) return std::nullopt;
    if (last == '\n') return length;
    std::string text(static_cast<std::size_t>(length), '\0');
    std::size_t filled = 0;
    while (filled < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + filled, text.size() - filled, static_cast<off_t>(filled));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        filled += static_cast<std::size_t>(n);
    }
    const std::size_t end = text.rfind('\n');
    return end == std::string::npos ? 0 : static_cast<std::int64_t>(end + 1);
}

void ImportBatchJournal::flushFolderOf(const std::filesystem::path& journal) {
    const std::filesystem::path folder = journal.has_parent_path() ? journal.parent_path() : ".";
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) throw FileError(FileError::Reason::io, "flush", folder, errno);
    const bool flushed = ::fsync(fd) == 0 || errno == EINVAL;
    const int code = errno;
    ::close(fd);
    if (!flushed) throw FileError(FileError::Reason::io, "flush", folder, code);
}

ImportJournalBatches::ImportJournalBatches(std::filesystem::path journal) : journal_(std::move(journal)) {
    std::random_device random;
    const std::uint64_t run = (static_cast<std::uint64_t>(random()) << 32) ^ random();
    char name[17];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(run));
    runName_ = name;
}

ImportJournalBatches::~ImportJournalBatches() { closeFile(); }

void ImportJournalBatches::closeFile() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    length_ = 0;
}

void ImportJournalBatches::append(const std::string& name, const std::vector<std::string>& ids) {
    std::string text;
    bool made = false;
    if (fd_ < 0) {
        fd_ = ::open(journal_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd_ < 0 && errno == ENOENT) {
            fd_ = ::open(journal_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            made = fd_ >= 0;
        }
        if (fd_ < 0) throw FileError(FileError::Reason::io, "write", journal_, errno);
        struct stat st {};
        if (::fchmod(fd_, 0600) != 0 || ::fstat(fd_, &st) != 0) {
            const int code = errno;
            closeFile();
            throw FileError(FileError::Reason::io, "write", journal_, code);
        }
        length_ = static_cast<std::int64_t>(st.st_size);
        // A journal a killed run left may end in a line cut short as it was added, which names no
        // file that was written: it goes, and the batch's ids follow the whole lines. Should it
        // stay, the batch's first id starts a line of its own.
        if (const std::optional<std::int64_t> whole = ImportBatchJournal::wholeLinesLength(fd_, length_); whole != length_) {
            if (whole && ::ftruncate(fd_, static_cast<off_t>(*whole)) == 0) {
                length_ = *whole;
            } else {
                text += '\n';
            }
        }
    }
    text += ImportBatchJournal::batchLine;
    text += name;
    text += '\n';
    for (const std::string& id : ids) {
        text += id;
        text += '\n';
    }
    try {
        writeJournalText(fd_, text, journal_);
        // A journal just made is flushed whole, and its folder's entry for it.
        if ((made ? ::fsync(fd_) : ::fdatasync(fd_)) != 0) {
            throw FileError(FileError::Reason::io, "write", journal_, errno);
        }
        if (made) ImportBatchJournal::flushFolderOf(journal_);
    } catch (...) {
        // What was added goes again, so the next batch's lines start where the flushed ones end;
        // a journal that cannot be cut back is opened afresh by the next batch, which then starts
        // a line of its own.
        if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0) closeFile();
        // One this batch made names nothing else.
        if (made && live_.empty()) {
            closeFile();
            ImportBatchJournal::clear(journal_);
        }
        throw;
    }
    length_ += static_cast<std::int64_t>(text.size());
}

std::uint64_t ImportJournalBatches::open(const std::vector<std::string>& ids) {
    const std::uint64_t batch = next_ + 1;
    std::string name = runName_ + "-" + std::to_string(batch);
    append(name, ids);
    next_ = batch;
    live_.emplace(batch, std::move(name));
    return batch;
}

void ImportJournalBatches::close(std::uint64_t batch) noexcept {
    const auto settled = live_.find(batch);
    if (settled == live_.end()) return;
    const std::string name = std::move(settled->second);
    live_.erase(settled);
    if (live_.empty()) {
        closeFile();
        ImportBatchJournal::clear(journal_);
        return;
    }
    // Others are in flight: the journal stays, and says that this batch's files are no longer
    // the sweep's. Not flushed: a kill keeps what was written, and a mark lost with the disk's
    // cache leaves the batch to its rows, as before it was written. A mark that cannot be
    // written does the same.
    if (fd_ < 0) return;
    try {
        const std::string mark = std::string(ImportBatchJournal::settledLine) + name + '\n';
        writeJournalText(fd_, mark, journal_);
        length_ += static_cast<std::int64_t>(mark.size());
    } catch (...) {
        Logger("ClipboardManager")
            .notice("The import journal could not mark a settled batch ({}); its clips are kept by their rows",
                    {pub(currentExceptionTypeName())});
        // What part of it was written ends in no line feed, and the next batch cuts it off.
        if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0) closeFile();
    }
}

} // namespace velmora
