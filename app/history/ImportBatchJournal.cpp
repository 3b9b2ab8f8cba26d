#include "app/history/ImportBatchJournal.hpp"

#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"

#include <cerrno>
#include <fstream>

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

std::optional<std::vector<std::string>> ImportBatchJournal::read(const std::filesystem::path& journal) {
    std::ifstream in(journal);
    if (!in) return std::nullopt;
    std::vector<std::string> ids;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty()) ids.push_back(line);
    }
    return ids;
}

ImportBatchJournal::SweepResult ImportBatchJournal::sweep(
    const std::filesystem::path& journal, const std::function<std::filesystem::path(const std::string&)>& payloadFileOf,
    const std::function<std::unordered_set<std::string>()>& storedRowIDs) {
    SweepResult result;
    const std::optional<std::vector<std::string>> ids = read(journal);
    if (!ids) return result;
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
    for (const std::string& id : *ids) {
        if (stored.contains(id)) continue;
        std::error_code error;
        if (std::filesystem::remove(payloadFileOf(id), error)) ++result.removed;
    }
    clear(journal);
    return result;
}

std::uint64_t ImportJournalBatches::open(std::vector<std::string> ids) {
    std::vector<std::string> named;
    for (const auto& [batch, batchIDs] : live_) named.insert(named.end(), batchIDs.begin(), batchIDs.end());
    named.insert(named.end(), ids.begin(), ids.end());
    ImportBatchJournal::record(journal_, named);
    const std::uint64_t batch = ++next_;
    live_.emplace(batch, std::move(ids));
    return batch;
}

void ImportJournalBatches::close(std::uint64_t batch) noexcept {
    live_.erase(batch);
    if (live_.empty()) ImportBatchJournal::clear(journal_);
}

} // namespace velmora
