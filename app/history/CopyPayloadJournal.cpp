#include "app/history/CopyPayloadJournal.hpp"

#include "app/history/ImportBatchJournal.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Logger.hpp"

#include <cerrno>
#include <optional>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

CopyPayloadJournal::CopyPayloadJournal(std::filesystem::path journal) : journal_(std::move(journal)) {
    const std::optional<std::vector<std::string>> left = ImportBatchJournal::read(journal_);
    MutexLock lock(mutex_);
    if (!left) return;
    std::unordered_set<std::string> settled;
    for (const std::string& line : *left) {
        if (line.starts_with(settledMark)) {
            settled.insert(line.substr(1));
        } else {
            leftByEarlierRun_.insert(line);
        }
    }
    for (const std::string& id : settled) leftByEarlierRun_.erase(id);
}

CopyPayloadJournal::~CopyPayloadJournal() {
    MutexLock lock(mutex_);
    closeFile();
}

std::unordered_set<std::string> CopyPayloadJournal::leftByEarlierRun() const {
    MutexLock lock(mutex_);
    return leftByEarlierRun_;
}

bool CopyPayloadJournal::inFlight(const std::string& id) const {
    MutexLock lock(mutex_);
    return live_.contains(id);
}

bool CopyPayloadJournal::copiedThisRun(const std::string& id) const {
    MutexLock lock(mutex_);
    return live_.contains(id) || settledBeforeLoad_.contains(id);
}

void CopyPayloadJournal::historyLoaded() noexcept {
    MutexLock lock(mutex_);
    historyLoaded_ = true;
    settledBeforeLoad_ = {};
}

void CopyPayloadJournal::closeFile() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    length_ = 0;
}

void CopyPayloadJournal::openFile() {
    bool made = false;
    // Not blocking, and a link is not followed: whatever is in the journal's place must be a regular file.
    fd_ = ::open(journal_.c_str(), O_RDWR | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0 && errno == ENOENT) {
        fd_ = ::open(journal_.c_str(), O_RDWR | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        made = fd_ >= 0;
    }
    if (fd_ < 0) throw FileError(FileError::Reason::io, "write", journal_, errno);
    struct stat st {};
    if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode) || ::fchmod(fd_, 0600) != 0) {
        const int code = S_ISREG(st.st_mode) ? errno : EINVAL;
        closeFile();
        throw FileError(FileError::Reason::io, "write", journal_, code);
    }
    length_ = static_cast<std::int64_t>(st.st_size);
    // A line cut short as a killed run added it named no file that was written: it goes.
    if (const std::optional<std::int64_t> whole = ImportBatchJournal::wholeLinesLength(fd_, length_); whole != length_) {
        if (!whole || ::ftruncate(fd_, static_cast<off_t>(*whole)) != 0) {
            const int code = errno;
            closeFile();
            throw FileError(FileError::Reason::io, "write", journal_, code);
        }
        length_ = *whole;
    }
    if (made) {
        // The journal's own entry in the folder, once: it is emptied from now on, never removed.
        try {
            if (::fsync(fd_) != 0) throw FileError(FileError::Reason::io, "write", journal_, errno);
            ImportBatchJournal::flushFolderOf(journal_);
        } catch (...) {
            closeFile();
            ::unlink(journal_.c_str());
            throw;
        }
    }
}

bool CopyPayloadJournal::open(const std::string& id) noexcept {
    MutexLock lock(mutex_);
    try {
        append(id);
        return true;
    } catch (...) {
        if (!failureLogged_) {
            failureLogged_ = true;
            Logger("ClipboardManager")
                .error("{} could not be written ({}); copies are kept without it, and one killed before its row "
                       "lands leaves its payload file behind",
                       {pub(std::string(fileName)), pub(currentExceptionTypeName())});
        }
        return false;
    }
}

void CopyPayloadJournal::append(const std::string& id) {
    if (fd_ < 0) openFile();
    std::string line = id;
    line += '\n';
    std::string_view rest = line;
    int failure = 0;
    while (!rest.empty()) {
        const ssize_t n = ::write(fd_, rest.data(), rest.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failure = errno;
            break;
        }
        rest.remove_prefix(static_cast<std::size_t>(n));
    }
    if (failure == 0 && ::fdatasync(fd_) != 0) failure = errno;
    if (failure != 0) {
        // What was added goes again, so the next line starts where the written ones end; a
        // journal that cannot be cut back is opened afresh, which drops a line cut short.
        if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0) closeFile();
        throw FileError(FileError::Reason::io, "write", journal_, failure);
    }
    length_ += static_cast<std::int64_t>(line.size());
    live_.insert(id);
}

void CopyPayloadJournal::close(const std::string& id) noexcept {
    MutexLock lock(mutex_);
    if (live_.erase(id) == 0) return;
    if (!historyLoaded_) {
        try {
            settledBeforeLoad_.insert(id);
        } catch (...) {
            // The clip is kept either way; the launch may take its file for a lost row.
            Logger("ClipboardManager")
                .error("A settled copy could not be noted ({}); its row may be made again from its payload file",
                       {pub(currentExceptionTypeName())});
        }
    }
    emptyWhenIdle();
    // A journal that cannot be emptied yet says the copy settled, unflushed as the emptying.
    if (fd_ < 0 || length_ == 0) return;
    const std::string line = settledMark + id + "\n";
    if (::write(fd_, line.data(), line.size()) == static_cast<ssize_t>(line.size())) {
        length_ += static_cast<std::int64_t>(line.size());
    } else if (::ftruncate(fd_, static_cast<off_t>(length_)) != 0) {
        closeFile();
    }
}

void CopyPayloadJournal::earlierRunSwept() noexcept {
    MutexLock lock(mutex_);
    earlierRunSwept_ = true;
    leftByEarlierRun_.clear();
    emptyWhenIdle();
}

void CopyPayloadJournal::emptyWhenIdle() {
    if (!earlierRunSwept_ || !live_.empty()) return;
    if (fd_ >= 0) {
        if (length_ == 0) return;
        if (::ftruncate(fd_, 0) == 0) {
            length_ = 0;
        } else {
            closeFile();
        }
        return;
    }
    // Lines an earlier run left, this run having added none: emptied in place, if it is a regular file.
    const int fd = ::open(journal_.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
        // Not emptied: the next launch reads the lines again and finds their rows or their files gone.
        [[maybe_unused]] const int emptied = ::ftruncate(fd, 0);
    }
    ::close(fd);
}

} // namespace velmora
