/*
 * Turns a shared folder into a meeting point: publish encodes an entry, writes it under a hidden
 * name and renames it into place, and the returned registration deletes the file when destroyed.
 * browse starts a thread that repeatedly scans the folder, puts files with the entry suffix
 * through ownership, format and liveness checks, and compares the result with the previous scan to
 * decide what to report. The browse handlers run on that thread, while onFailure runs on the
 * caller's thread before the call returns. Both calls return a registration even on failure, so
 * only onFailure tells the two cases apart.
 */
#include "platform/nearby/FolderServiceDirectory.hpp"

#include "platform/foundation/Logger.hpp"
#include "platform/runtime/Mutex.hpp"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <condition_variable>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velmora {

namespace {

const Logger& folderDirectoryLogger() {
    static const Logger logger("FolderServiceDirectory");
    return logger;
}

constexpr std::string_view folderEntrySuffix = ".peer";

// Service types are short words of our own ("velmora-sync"); anything else is refused.
bool isFolderServiceType(std::string_view type) {
    if (type.empty() || type.size() > 63) return false;
    for (const char c : type) {
        // The type becomes part of a file name in publish, so a slash or a dot must not pass:
        // "a/b", "a.b" and "Sync" are all refused.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
        if (!allowed) return false;
    }
    return true;
}

std::optional<long> parseFolderNumber(std::string_view text) {
    long value = 0;
    const auto* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, value);
    // The whole text has to be the number: "80x" leaves a rest, a value too large for long sets an
    // error, and a leading space or plus sign is not accepted. A minus sign does parse, so callers
    // check the range themselves.
    if (error != std::errc{} || rest != end || text.empty()) return std::nullopt;
    return value;
}

bool isProcessAlive(long processID) {
    // kill() takes zero and negative numbers as process groups, so they must not reach it.
    if (processID <= 0) return false;
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
    // may not be signalled, which still counts as alive.
    return ::kill(static_cast<pid_t>(processID), 0) == 0 || errno == EPERM;
}

// The text of `path` when it is a regular file this user owns, not larger than `limit`.
std::optional<std::string> readOwnedFile(const std::filesystem::path& path, std::size_t limit) {
    // O_NOFOLLOW refuses a symbolic link as the last path component, and O_NONBLOCK keeps the open
    // from hanging on a FIFO that has no writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    std::optional<std::string> text;
    // The checks use the open descriptor rather than the path, so they hold for the very file that
    // is read below, even if the name is replaced meanwhile.
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_uid == ::geteuid() &&
        static_cast<std::size_t>(info.st_size) <= limit) {
        // One byte more than the limit, to notice a file that grew after fstat: with a limit of
        // 1024, reading 1025 bytes fills the buffer and the text is dropped.
        std::string buffer(limit + 1, '\0');
        std::size_t filled = 0;
        for (;;) {
            const auto got = ::read(fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;
            filled += static_cast<std::size_t>(got);
            if (filled == buffer.size()) break;
        }
        if (filled <= limit) text = buffer.substr(0, filled);
    }
    ::close(fd);
    return text;
}

// Creates the folder (0700) when it is missing; false when it is not a usable folder.
bool prepareFolder(const std::filesystem::path& folder, std::string& reason) {
    std::error_code error;
    // The mode is set only on a folder created here; one that already exists keeps its own.
    if (!std::filesystem::exists(folder, error)) {
        std::filesystem::create_directories(folder, error);
        if (error) {
            reason = "cannot create the rendezvous folder: " + error.message();
            return false;
        }
        ::chmod(folder.c_str(), 0700);
    }
    if (!std::filesystem::is_directory(folder, error)) {
        reason = "the rendezvous is not a folder";
        return false;
    }
    return true;
}

// Owns the published file: its lifetime is the time the entry can be found. Removal errors are
// ignored, so a file that is already gone does no harm.
class FolderPublication final : public NearbyDirectoryRegistration {
public:
    explicit FolderPublication(std::filesystem::path file) : file_(std::move(file)) {}
    ~FolderPublication() override {
        std::error_code ignored;
        std::filesystem::remove(file_, ignored);
    }

private:
    std::filesystem::path file_;
};

// Polls the folder on its own thread from construction until destruction. The destructor joins
// that thread, so no handler runs after it returns; for the same reason a handler must not destroy
// this object, since a thread cannot join itself.
class FolderBrowse final : public NearbyDirectoryRegistration {
public:
    FolderBrowse(std::filesystem::path folder, std::string type, const NearbyPeerID& self,
                 std::chrono::milliseconds interval, NearbyServiceDirectory::FoundHandler onFound,
                 NearbyServiceDirectory::LostHandler onLost)
        : folder_(std::move(folder)), type_(std::move(type)), self_(self), interval_(interval),
          onFound_(std::move(onFound)), onLost_(std::move(onLost)) {
        // Started in the body, once the members that run() uses are initialised.
        thread_ = std::thread([this] { run(); });
    }

    ~FolderBrowse() override {
        {
            MutexLock lock(mutex_);
            stopping_ = true;
        }
        // Cuts the wait between two scans short, so destruction waits at most for a scan already
        // under way and not for the rest of the interval.
        wake_.notify_all();
        thread_.join();
    }

    FolderBrowse(const FolderBrowse&) = delete;
    FolderBrowse& operator=(const FolderBrowse&) = delete;

private:
    void run() {
        MutexUniqueLock lock(mutex_);
        while (!stopping_) {
            // The scan runs unlocked, so the destructor can set the flag while files are read or
            // handlers are busy. The first scan comes at once, before any waiting.
            lock.unlock();
            scan();
            lock.lock();
            // The predicate is tested before sleeping too, so a stop requested during the scan is
            // not missed.
            lock.waitFor(wake_, interval_, [this] {
                mutex_.assertHeld();
                return stopping_;
            });
        }
    }

    // One look at the folder: new or moved peers are found, vanished ones lost.
    void scan() {
        std::map<NearbyPeerID, NearbyEndpoint> present;
        std::error_code error;
        // An error ends the loop without throwing. If the folder cannot be opened, present stays
        // empty and the peers known so far are reported lost.
        for (std::filesystem::directory_iterator it(folder_, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            // Skips the hidden temporary files that publish has not yet renamed.
            if (name.empty() || name.front() == '.' || !name.ends_with(folderEntrySuffix)) continue;
            const auto text = readOwnedFile(it->path(), FolderServiceDirectory::maximumEntryBytes);
            if (!text) continue;
            const auto entry = FolderServiceDirectory::decodeEntry(*text);
            if (!entry || entry->serviceType != type_ || entry->peer == self_) continue;
            if (!isProcessAlive(entry->processID)) continue;
            // When several files name the same peer, the one listed last wins, and directory order
            // is unspecified.
            present.insert_or_assign(entry->peer, entry->endpoint);
        }
        for (const auto& [peer, endpoint] : present) {
            const auto known = known_.find(peer);
            // A peer whose endpoint changed, say from port 5000 to 5001, is reported through
            // onFound again without an onLost in between.
            if (known != known_.end() && known->second == endpoint) continue;
            onFound_(peer, endpoint);
        }
        for (const auto& [peer, endpoint] : known_) {
            if (!present.contains(peer)) onLost_(peer);
        }
        known_ = std::move(present);
    }

    std::filesystem::path folder_;
    std::string type_;
    NearbyPeerID self_;
    std::chrono::milliseconds interval_;
    NearbyServiceDirectory::FoundHandler onFound_;
    NearbyServiceDirectory::LostHandler onLost_;
    // Result of the previous scan. Only the browse thread touches it, so it needs no lock.
    std::map<NearbyPeerID, NearbyEndpoint> known_{};
    Mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ GUARDED_BY(mutex_){false};
    std::thread thread_;
};

// Returned after onFailure has been called, so callers get an object and not null; destroying it
// removes no file and stops no thread.
class FailedFolderRegistration final : public NearbyDirectoryRegistration {};

// Keeps file names apart when one process publishes the same type and peer more than once; atomic,
// so concurrent calls get different numbers.
std::atomic<unsigned> folderPublicationCounter{0};

} // namespace

FolderServiceDirectory::FolderServiceDirectory(std::filesystem::path folder, std::chrono::milliseconds pollInterval)
    : folder_(std::move(folder)), pollInterval_(pollInterval) {}

// Writes the six lines decodeEntry expects, so a field changed here must change there too. A value
// containing a newline would add a line, and decodeEntry would refuse the entry.
std::string FolderServiceDirectory::encodeEntry(const Entry& entry) {
    return "service=" + entry.serviceType + "\nname=" + entry.peer.displayName() + "\nid=" + entry.peer.instanceID() +
           "\nhost=" + entry.endpoint.host + "\nport=" + std::to_string(entry.endpoint.port) +
           "\npid=" + std::to_string(entry.processID) + "\n";
}

std::optional<FolderServiceDirectory::Entry> FolderServiceDirectory::decodeEntry(std::string_view text) {
    std::map<std::string, std::string, std::less<>> fields;
    while (!text.empty()) {
        const auto newline = text.find('\n');
        if (newline == std::string_view::npos) return std::nullopt; // every line ends, the last one too
        const std::string_view line = text.substr(0, newline);
        text.remove_prefix(newline + 1);
        // Only the first equals sign separates, so "name=a=b" gives the value "a=b".
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        // emplace does not overwrite, so a repeated key is noticed and refuses the entire entry.
        if (!fields.emplace(std::string(line.substr(0, equals)), std::string(line.substr(equals + 1))).second) {
            return std::nullopt;
        }
    }
    // Together with the six lookups below, this count rules out unknown keys; the order of the
    // lines does not matter.
    if (fields.size() != 6) return std::nullopt;
    const auto field = [&](std::string_view key) -> const std::string* {
        const auto found = fields.find(key);
        return found == fields.end() ? nullptr : &found->second;
    };
    const auto* service = field("service");
    const auto* name = field("name");
    const auto* id = field("id");
    const auto* host = field("host");
    const auto* port = field("port");
    const auto* pid = field("pid");
    if (!service || !name || !id || !host || !port || !pid) return std::nullopt;
    // Only the loopback address that publish writes is accepted, so an entry cannot direct a
    // browser to another machine.
    if (!isFolderServiceType(*service) || *host != "127.0.0.1") return std::nullopt;
    auto peer = NearbyPeerID::make(*name, *id);
    const auto portNumber = parseFolderNumber(*port);
    const auto processID = parseFolderNumber(*pid);
    // The range check comes before the cast to 16 bits below; without it 65537 would turn into
    // port 1.
    if (!peer || !portNumber || *portNumber <= 0 || *portNumber > 65535 || !processID || *processID <= 0) {
        return std::nullopt;
    }
    Entry entry{*service, *peer, NearbyEndpoint{*host, static_cast<std::uint16_t>(*portNumber), 0}, *processID};
    return entry;
}

std::unique_ptr<NearbyDirectoryRegistration> FolderServiceDirectory::publish(const std::string& serviceType,
                                                                             const NearbyPeerID& peer,
                                                                             std::uint16_t port,
                                                                             FailureHandler onFailure) {
    std::string reason;
    if (!isFolderServiceType(serviceType)) {
        onFailure("the service type cannot be published in a rendezvous folder");
        return std::make_unique<FailedFolderRegistration>();
    }
    // decodeEntry refuses port 0, so such an entry would never be found.
    if (port == 0) {
        onFailure("no port to publish");
        return std::make_unique<FailedFolderRegistration>();
    }
    if (!prepareFolder(folder_, reason)) {
        onFailure(reason);
        return std::make_unique<FailedFolderRegistration>();
    }
    // Named by this process's own instance id, never by anything a peer chose.
    const std::string stem =
        serviceType + "." + peer.instanceID() + "." + std::to_string(folderPublicationCounter.fetch_add(1));
    const auto file = folder_ / (stem + std::string(folderEntrySuffix));
    // In the same folder as the final file, because rename cannot cross file systems. The leading
    // dot and the different suffix hide it from scans.
    const auto temporary = folder_ / ("." + stem + ".tmp");
    const std::string text = encodeEntry(Entry{serviceType, peer, NearbyEndpoint{"127.0.0.1", port, 0}, ::getpid()});
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    bool written = fd >= 0;
    if (written) {
        // A short write counts as failure, since a cut-off entry would not decode.
        written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
        // close comes first in the expression so that it runs even after a failed write; its own
        // failure counts as well.
        written = ::close(fd) == 0 && written;
    }
    // Renamed into place, so a browse never reads half an entry.
    if (!written || ::rename(temporary.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        onFailure(std::string("cannot write to the rendezvous folder: ") + std::strerror(error));
        return std::make_unique<FailedFolderRegistration>();
    }
    folderDirectoryLogger().info("published {} in the rendezvous folder", {pub(serviceType)});
    return std::make_unique<FolderPublication>(file);
}

std::unique_ptr<NearbyDirectoryRegistration> FolderServiceDirectory::browse(const std::string& serviceType,
                                                                            const NearbyPeerID& self,
                                                                            FoundHandler onFound, LostHandler onLost,
                                                                            FailureHandler onFailure) {
    std::string reason;
    if (!isFolderServiceType(serviceType)) {
        onFailure("the service type cannot be browsed in a rendezvous folder");
        return std::make_unique<FailedFolderRegistration>();
    }
    if (!prepareFolder(folder_, reason)) {
        onFailure(reason);
        return std::make_unique<FailedFolderRegistration>();
    }
    // onFailure is not passed on: once browsing has started, later trouble with the folder shows
    // only as lost peers.
    return std::make_unique<FolderBrowse>(folder_, serviceType, self, pollInterval_, std::move(onFound),
                                          std::move(onLost));
}

} // namespace velmora
