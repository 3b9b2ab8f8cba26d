#include "app/history/transfer/HistoryImporter.hpp"

#include "core/export/PrivateStagingFile.hpp"

#include "app/crypto/storage/ScratchPaths.hpp"
#include "app/history/ImportOutOfSpace.hpp"
#include "app/history/transfer/HistoryImportDestination.hpp"
#include "app/history/transfer/ImportStringSet.hpp"
#include "app/model/ClipboardData.hpp"
#include "app/model/classification/ContentClassifier.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/export/ExportArchiveReader.hpp"
#include "core/export/ExportDates.hpp"
#include "core/export/ExportItem.hpp"
#include "platform/crypto/SecureZero.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/CancelledError.hpp"
#include "platform/runtime/Clock.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/Mutex.hpp"
#include "platform/runtime/ResumeOn.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <unordered_set>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

[[noreturn]] void throwImportPosix(const char* what, int code) {
    throw std::system_error(code > 0 ? code : EIO, std::generic_category(), what);
}

void closeImportDescriptor(int& fd) noexcept {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The private copy of the archive being imported: a 0600 file in a private
// folder, holding an exclusive lock from its creation until it is removed, so
// the staging sweep leaves it alone while it is in use and removes it after a
// crash. Removed exactly once, by remove() or on release, whichever comes first.
class ImportPrivateCopy {
public:
    // Creates the copy of `source` in `folder`; on failure nothing is left.
    static std::shared_ptr<ImportPrivateCopy> make(const std::filesystem::path& source,
                                                   const std::filesystem::path& folder);
    ~ImportPrivateCopy() { remove(); }
    ImportPrivateCopy(const ImportPrivateCopy&) = delete;
    ImportPrivateCopy& operator=(const ImportPrivateCopy&) = delete;

    const std::filesystem::path& path() const { return path_; }
    void remove() noexcept EXCLUDES(mutex_) {
        MutexLock lock(mutex_);
        if (fd_ < 0) return;
        ::unlinkat(directoryFd_, name_.c_str(), 0);
        closeImportDescriptor(fd_);
        closeImportDescriptor(directoryFd_);
    }

private:
    ImportPrivateCopy(std::filesystem::path path, std::string name, int directoryFd, int fd)
        : path_(std::move(path)), name_(std::move(name)), directoryFd_(directoryFd), fd_(fd) {}
    void copyFrom(const std::filesystem::path& source) EXCLUDES(mutex_);

    const std::filesystem::path path_;
    const std::string name_;
    Mutex mutex_;
    int directoryFd_ GUARDED_BY(mutex_);
    int fd_ GUARDED_BY(mutex_);
};

std::shared_ptr<ImportPrivateCopy> ImportPrivateCopy::make(const std::filesystem::path& source,
                                                           const std::filesystem::path& folder) {
    PrivateStagingFile file = createPrivateStagingFile(folder, HistoryImporter::copyPrefix,
                                                       HistoryImporter::copySuffix, O_WRONLY, "import copy");
    std::shared_ptr<ImportPrivateCopy> copy(
        new ImportPrivateCopy(folder / file.name, file.name, file.directoryFd, file.fd));
    // On failure the copy is released, which removes it.
    copy->copyFrom(source);
    return copy;
}

void ImportPrivateCopy::copyFrom(const std::filesystem::path& source) {
    // Not blocking: a named pipe or device is refused below instead of waited on.
    int input = ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (input < 0) throwImportPosix("import source", errno);
    struct stat sourceStat {};
    if (::fstat(input, &sourceStat) != 0) {
        const int code = errno;
        closeImportDescriptor(input);
        throwImportPosix("import source", code);
    }
    if (!S_ISREG(sourceStat.st_mode)) {
        closeImportDescriptor(input);
        throwImportPosix("import source is not a regular file", EINVAL);
    }
    MutexLock lock(mutex_);
    std::vector<std::uint8_t> chunk(HistoryImporter::copyChunkBytes);
    for (;;) {
        const ssize_t got = ::read(input, chunk.data(), chunk.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            const int code = errno;
            closeImportDescriptor(input);
            throwImportPosix("import source read", code);
        }
        if (got == 0) break;
        std::size_t offset = 0;
        while (offset < static_cast<std::size_t>(got)) {
            const ssize_t put = ::write(fd_, chunk.data() + offset, static_cast<std::size_t>(got) - offset);
            if (put < 0) {
                if (errno == EINTR) continue;
                const int code = errno;
                closeImportDescriptor(input);
                throwImportPosix("import copy write", code);
            }
            offset += static_cast<std::size_t>(put);
        }
    }
    closeImportDescriptor(input);
}

// The reader thread's queue is joined where it is released, except by its own
// work: an import abandoned while its executors shut down may be torn down on
// the reader thread itself, which then cannot join itself; another thread does.
struct ImportReaderRelease {
    void operator()(SerialQueue* queue) const noexcept {
        if (Executor::current() != queue) {
            delete queue;
            return;
        }
        std::thread([queue] { delete queue; }).detach();
    }
};
using ImportReaderQueue = std::unique_ptr<SerialQueue, ImportReaderRelease>;

// A record too large to make a clip the history keeps is not taken in: the reader streams past it
// and it reaches `handler` as an item without content, which is not kept.
ExportArchiveReader::RecordBound importRecordBound(const ExportArchiveReader::ItemHandler& handler,
                                                   std::int64_t maxContentBytes) {
    ExportArchiveReader::RecordBound bound;
    bound.maxBytes = ExportArchive::largestRecordCarrying(maxContentBytes);
    bound.passedOver = [&handler](std::size_t) { handler(ExportItem()); };
    return bound;
}

// The password function of one import. The archive is read twice under the same
// password, for the check and then for the filing, and its header gives both reads
// the same Argon2id values: the key the check derived is handed to the filing's read
// instead of being derived again. Anything else asked is derived afresh. The key and
// the password it stands for are wiped with the import.
class ImportPasswordKDF final : public PasswordKDF {
public:
    explicit ImportPasswordKDF(const PasswordKDF& kdf) : kdf_(kdf) {}
    ~ImportPasswordKDF() override {
        MutexLock lock(mutex_);
        secureZero(password_.data(), password_.size());
    }
    ImportPasswordKDF(const ImportPasswordKDF&) = delete;
    ImportPasswordKDF& operator=(const ImportPasswordKDF&) = delete;

    SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const override {
        MutexLock lock(mutex_);
        if (derived_ && params_ == params && password_ == password) return *derived_;
        SymmetricKey key = kdf_.deriveMasterKey(password, params);
        secureZero(password_.data(), password_.size());
        password_.assign(password);
        params_ = params;
        derived_.emplace(key);
        return key;
    }

private:
    const PasswordKDF& kdf_;
    mutable Mutex mutex_;
    mutable std::optional<SymmetricKey> derived_ GUARDED_BY(mutex_);
    mutable std::string password_ GUARDED_BY(mutex_);
    mutable AccountKDFParams params_ GUARDED_BY(mutex_);
};

struct ImportCheckedFile {
    std::int64_t total = 0;
    std::map<std::int64_t, Date> pinTimes;
};

Task<std::shared_ptr<ImportPrivateCopy>> importCopyStage(Executor& background, std::filesystem::path source,
                                                         std::filesystem::path folder) {
    co_await resumeOn(background);
    co_return ImportPrivateCopy::make(source, folder);
}

// Reads the whole copy once without storing anything: the count, the bound and the pins.
Task<ImportCheckedFile> importCheckStage(Executor& background, std::filesystem::path copy,
                                         std::optional<std::string> password, const PasswordKDF* kdf,
                                         std::int64_t maxItems, Date importedAt, std::int64_t maxContentBytes) {
    co_await resumeOn(background);
    ExportArchiveReader reader(copy);
    std::optional<std::string_view> passwordView;
    if (password) passwordView = *password;
    std::int64_t counter = 0;
    std::vector<std::pair<std::int64_t, std::optional<Date>>> pins;
    const ExportArchiveReader::ItemHandler check = [&](ExportItem&& item) {
        ++counter;
        if (counter > maxItems) throw HistoryImportError::tooManyItems();
        if (item.pinned) pins.emplace_back(counter - 1, item.pinnedAt);
    };
    const std::int64_t total = reader.readItems(passwordView, *kdf, check, importRecordBound(check, maxContentBytes));
    ImportCheckedFile checked;
    checked.total = total;
    checked.pinTimes = HistoryImporter::pinTimes(std::move(pins), importedAt);
    co_return checked;
}

std::string importLastPathComponent(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos || path == "/" ? path : path.substr(slash + 1);
}

// Whether the item names a file by its path, which its imported text then lists.
bool importFilePathsOf(const ExportItem& item) {
    return item.files && std::any_of(item.files->begin(), item.files->end(),
                                     [](const ExportFile& file) { return !file.path.empty(); });
}

// A clip dated after the import is dated at the import, and so is one dated before the
// years an archive writes, which no export of the history could write back out.
Date importedDate(Date date, Date importedAt) {
    return ExportDates::isWritten(date) ? std::min(date, importedAt) : importedAt;
}

std::int64_t importByteCount(const std::optional<std::string>& text) {
    return text ? static_cast<std::int64_t>(text->size()) : 0;
}

std::int64_t importByteCount(const std::optional<Bytes>& bytes) {
    return bytes ? static_cast<std::int64_t>(bytes->size()) : 0;
}

} // namespace

// What the import pass shares between the main executor's filing and the
// reader thread. Lives in importFile's frame for the whole pass; the tally is
// touched on the main executor only, the stop flag under its lock.
struct HistoryImporter::PassState {
    HistoryImporter* importer = nullptr;
    Executor* main = nullptr;
    Date importedAt;
    std::int64_t total = 0;
    std::map<std::int64_t, Date> pinTimes;
    HistoryTransferProgress progress;
    HistoryImportSummary tally;

    void stop() EXCLUDES(stopMutex) {
        MutexLock lock(stopMutex);
        stopped = true;
    }
    bool isStopped() EXCLUDES(stopMutex) {
        MutexLock lock(stopMutex);
        return stopped;
    }
    std::int64_t handled() const { return tally.added + tally.alreadyThere + tally.notKept + repeated; }
    // The items the archive listed again, counted in no part of the tally.
    std::int64_t repeated = 0;
    // The ids and contents of the clips handed to the history so far (filed, or found
    // already there): a later item of the archive with either is a repeat. Main only;
    // let go once the last batch is filed.
    struct Handed {
        ImportStringSet ids;
        ImportStringSet hashes;
    };
    std::unique_ptr<Handed> handed = std::make_unique<Handed>();

    Mutex stopMutex;
    bool stopped GUARDED_BY(stopMutex) = false;
    // Why the history refused a batch as a whole, once one was refused; main only.
    std::exception_ptr refusal;
};

HistoryImporter::HistoryImporter(Dependencies dependencies)
    : destination_(dependencies.destination), passwordKDF_(dependencies.passwordKDF), main_(dependencies.main),
      background_(dependencies.background), clock_(dependencies.clock), maxItems_(dependencies.maxItems),
      copyDirectory_(std::move(dependencies.copyDirectory)), maxContentBytes_(dependencies.maxContentBytes),
      batchItems_(std::max<std::int64_t>(dependencies.batchItems, 1)) {}

Task<HistoryImportSummary> HistoryImporter::importFile(std::filesystem::path path, std::optional<std::string> password,
                                                       HistoryTransferProgress progress,
                                                       CancellationToken cancellation) {
    co_await resumeOn(main_);
    const Date importedAt = Date::fromTimePoint(clock_.wallNow());
    const std::filesystem::path folder = copyDirectory_ ? *copyDirectory_ : ScratchPaths::exportStaging();

    // The copy and the check run to their end whatever the cancellation says.
    auto copying = importCopyStage(background_, std::move(path), folder);
    const std::shared_ptr<ImportPrivateCopy> copy = co_await std::move(copying);
    // Both reads of the copy share the key the first derives.
    const ImportPasswordKDF passwordKDF(passwordKDF_);
    // A failed check releases the copy, which removes it.
    auto checking =
        importCheckStage(background_, copy->path(), password, &passwordKDF, maxItems_, importedAt, maxContentBytes_);
    ImportCheckedFile checked = co_await std::move(checking);
    if (cancellation.isCancelled()) {
        copy->remove();
        throw CancelledError();
    }

    PassState pass;
    pass.importer = this;
    pass.main = &main_;
    pass.importedAt = importedAt;
    pass.total = checked.total;
    pass.pinTimes = std::move(checked.pinTimes);
    pass.progress = std::move(progress);
    bool cancelled = false;
    std::exception_ptr readFailure;
    {
        CancellationToken::Registration onCancel = cancellation.onCancel([&pass] { pass.stop(); });
        ImportReaderQueue reader(new SerialQueue(readerThreadName));
        // Released before the reader is joined: an import torn down while the
        // reader reads ahead stops it before it hands over another batch.
        struct StopOnRelease {
            PassState& pass;
            ~StopOnRelease() { pass.stop(); }
        } stopOnRelease{pass};
        try {
            auto reading = readOnThread(*reader, main_, copy->path(), std::move(password), &passwordKDF, &pass);
            JoinHandle<std::int64_t> handle = spawn(*reader, std::move(reading));
            co_await handle;
        } catch (const CancelledError&) {
            cancelled = true;
        } catch (...) {
            // Ends the pass like a stop; reported below.
            readFailure = std::current_exception();
        }
        onCancel = CancellationToken::Registration();
        reader.reset();
    }
    // No batch is filed after the reader is joined: the ids and contents of every clip handed
    // over go back to the system now.
    pass.handed.reset();
    auto finishing = destination_.finishImport();
    co_await std::move(finishing);
    copy->remove();

    // The history's refusal is what ended the pass, whatever the reader saw after it.
    if (pass.refusal) {
        if (pass.tally.added >= 1) {
            throw HistoryImportError::stoppedPartway(pass.tally, ImportOutOfSpace::isOutOfSpace(pass.refusal));
        }
        std::rethrow_exception(pass.refusal);
    }
    if (cancelled || readFailure) {
        if (pass.tally.added >= 1) throw HistoryImportError::stoppedPartway(pass.tally);
        if (readFailure) std::rethrow_exception(readFailure);
        throw CancelledError();
    }
    co_return pass.tally;
}

// A batch read and made ready on the reader's thread: the clips to file, and
// what became of each item so far.
struct HistoryImporter::ReadyBatch {
    std::vector<HistoryImportClip> clips;
    // Per item: the position of its clip in `clips`, or none.
    std::vector<std::optional<std::size_t>> clipOf;
    // Per item, until it is filed: notKept, or repeated for an item an
    // earlier one of the batch brings.
    std::vector<Outcome> outcomes;
};

Task<std::int64_t> HistoryImporter::readOnThread(Executor& reader, Executor& main, std::filesystem::path copy,
                                                 std::optional<std::string> password, const PasswordKDF* kdf,
                                                 PassState* pass) {
    co_await resumeOn(reader);
    ExportArchiveReader archive(copy);
    std::optional<std::string_view> passwordView;
    if (password) passwordView = *password;
    std::vector<ExportItem> batch;
    std::int64_t batchBytes = 0;
    std::int64_t handed = 0;
    // Up to two batches are filed at once on main (one's payload files are
    // written while the other's rows land); the next is read and made ready
    // here meanwhile, and handed over once the older of the two is filed.
    std::deque<JoinHandle<bool>> filing;
    const auto awaitOldest = [&filing] {
        JoinHandle<bool> oldest = std::move(filing.front());
        filing.pop_front();
        oldest.wait();
        return oldest.result();
    };
    const auto handOff = [&] {
        // A pass given up (its frame torn down with the executors) hands nothing more over.
        if (pass->isStopped()) throw CancelledError();
        const auto count = static_cast<std::int64_t>(batch.size());
        ReadyBatch ready = readyBatch(*pass, std::move(batch), handed);
        handed += count;
        batch = {};
        batchBytes = 0;
        if (filing.size() >= filingAtOnce && !awaitOldest()) throw CancelledError();
        if (pass->isStopped()) throw CancelledError();
        auto filingTask = fileBatch(pass, std::move(ready));
        filing.push_back(spawn(main, std::move(filingTask)));
    };
    const ExportArchiveReader::ItemHandler addToBatch = [&](ExportItem&& item) {
        batchBytes += contentSize(item);
        batch.push_back(std::move(item));
        if (static_cast<std::int64_t>(batch.size()) >= pass->importer->batchItems_ || batchBytes >= batchContentBytes) {
            handOff();
        }
    };
    std::int64_t count = 0;
    try {
        count = archive.readItems(passwordView, *kdf, addToBatch,
                                  importRecordBound(addToBatch, pass->importer->maxContentBytes_));
        if (!batch.empty()) handOff();
    } catch (...) {
        // The pass ends only once every batch handed over is filed (or given up).
        for (JoinHandle<bool>& handle : filing) handle.wait();
        throw;
    }
    bool goOn = true;
    try {
        while (!filing.empty()) goOn = awaitOldest() && goOn;
    } catch (...) {
        // A refused batch ends the pass once every other batch handed over is filed (or given up).
        for (JoinHandle<bool>& handle : filing) handle.wait();
        throw;
    }
    if (!goOn) throw CancelledError();
    co_return count;
}

HistoryImporter::ReadyBatch HistoryImporter::readyBatch(const PassState& pass, std::vector<ExportItem> items,
                                                        std::int64_t first) {
    const HistoryImporter& importer = *pass.importer;
    ReadyBatch ready;
    ready.clipOf.assign(items.size(), std::nullopt);
    ready.outcomes.assign(items.size(), Outcome::notKept);
    std::unordered_set<std::string> batchIDs;
    std::unordered_set<std::string> batchHashes;
    for (std::size_t i = 0; i < items.size(); ++i) {
        ExportItem& item = items[i];
        std::optional<ClipboardData> data = clipboardData(std::move(item), importer.maxContentBytes_);
        if (!data) continue;
        std::string contentHash = ContentClassifier::calculateContentHash(*data);
        std::string id = importedID(item.id);
        // A clip an earlier item of this batch brings; the history's own are looked up on main.
        if (batchIDs.contains(id) || batchHashes.contains(contentHash)) {
            ready.outcomes[i] = Outcome::repeated;
            continue;
        }
        batchIDs.insert(id);
        batchHashes.insert(contentHash);
        std::optional<Date> pinnedAt;
        const std::int64_t position = first + static_cast<std::int64_t>(i);
        if (auto found = pass.pinTimes.find(position); found != pass.pinTimes.end()) pinnedAt = found->second;
        ready.clipOf[i] = ready.clips.size();
        ready.clips.push_back(
            {std::move(id), std::move(*data), importRow(item, pass.importedAt, pinnedAt), nullptr, std::move(contentHash)});
    }
    importer.destination_.prepareImport(ready.clips);
    return ready;
}

Task<bool> HistoryImporter::fileBatch(PassState* pass, ReadyBatch batch) {
    co_await resumeOn(*pass->main);
    if (pass->isStopped()) co_return false;
    HistoryImporter& importer = *pass->importer;
    std::vector<Outcome>& outcomes = batch.outcomes;
    // The clips the history does not hold yet, and for each its place in the batch.
    std::vector<HistoryImportClip> clips;
    std::vector<std::size_t> filedAs(batch.clips.size(), batch.clips.size());
    clips.reserve(batch.clips.size());
    // The clips whose rows lost their content (their payload files gone): put back, not already there.
    std::vector<HistoryImportClip> restoring;
    std::vector<std::size_t> restoredAs(batch.clips.size(), batch.clips.size());
    for (std::size_t i = 0; i < outcomes.size(); ++i) {
        if (!batch.clipOf[i]) continue;
        const std::size_t k = *batch.clipOf[i];
        const HistoryImportClip& clip = batch.clips[k];
        // An earlier batch of this archive brought it: the history holds it because of this import.
        if (pass->handed->ids.contains(clip.id) || pass->handed->hashes.contains(clip.contentHash)) {
            outcomes[i] = Outcome::repeated;
            continue;
        }
        pass->handed->ids.insert(clip.id);
        pass->handed->hashes.insert(clip.contentHash);
        if (importer.destination_.importRestoresContent(clip.id, clip.contentHash)) {
            restoredAs[k] = restoring.size();
            restoring.push_back(std::move(batch.clips[k]));
            continue;
        }
        if (importer.destination_.importHolds(clip.id, clip.contentHash)) {
            outcomes[i] = Outcome::alreadyThere;
            continue;
        }
        filedAs[k] = clips.size();
        clips.push_back(std::move(batch.clips[k]));
    }
    if (!clips.empty()) {
        auto filing = importer.destination_.importBatch(std::move(clips));
        std::vector<bool> kept;
        // A batch the history refuses as a whole ends the pass: nothing after it is filed.
        std::exception_ptr refused;
        try {
            kept = co_await std::move(filing);
        } catch (...) {
            refused = std::current_exception();
        }
        if (refused) {
            if (!pass->refusal) pass->refusal = refused;
            pass->stop();
            co_return false;
        }
        co_await resumeOn(*pass->main);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (!batch.clipOf[i]) continue;
            const std::size_t at = filedAs[*batch.clipOf[i]];
            if (at < kept.size() && kept[at]) outcomes[i] = Outcome::added;
        }
    }
    if (!restoring.empty()) {
        auto putting = importer.destination_.restoreImportedContent(std::move(restoring));
        const std::vector<bool> restored = co_await std::move(putting);
        co_await resumeOn(*pass->main);
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (!batch.clipOf[i]) continue;
            const std::size_t at = restoredAs[*batch.clipOf[i]];
            if (at < restored.size() && restored[at]) outcomes[i] = Outcome::added;
        }
    }
    for (const Outcome outcome : outcomes) {
        switch (outcome) {
        case Outcome::added:
            ++pass->tally.added;
            break;
        case Outcome::alreadyThere:
            ++pass->tally.alreadyThere;
            break;
        case Outcome::notKept:
            ++pass->tally.notKept;
            break;
        case Outcome::repeated:
            ++pass->repeated;
            break;
        }
    }
    if (pass->progress) pass->progress(pass->handled(), pass->total);
    co_return !pass->isStopped();
}

HistoryImportRow HistoryImporter::importRow(const ExportItem& item, Date importedAt, std::optional<Date> pinnedAt) {
    HistoryImportRow row;
    row.createdAt = importedDate(item.createdAt, importedAt);
    row.pinned = item.pinned;
    if (item.pinned) row.pinnedAt = pinnedAt.value_or(importedAt);
    row.kind = item.kind == "authored" ? ClipboardItemKind::authored : ClipboardItemKind::captured;
    row.category = item.category;
    // An edit dated after the import is the archive's clock running ahead: it is the import's.
    if (item.modifiedAt) row.modifiedAt = importedDate(*item.modifiedAt, importedAt);
    row.sourceApp = item.sourceApp;
    return row;
}

std::map<std::int64_t, Date> HistoryImporter::pinTimes(std::vector<std::pair<std::int64_t, std::optional<Date>>> pins,
                                                       Date importedAt) {
    // A pin time the history could not write back out is taken as not given.
    for (auto& pin : pins) {
        if (pin.second && !ExportDates::isWritten(*pin.second)) pin.second.reset();
    }
    // An absent pin time counts as the distant past.
    std::stable_sort(pins.begin(), pins.end(), [](const auto& a, const auto& b) {
        if (!a.second) return b.second.has_value();
        return b.second && *a.second < *b.second;
    });
    std::map<std::int64_t, Date> times;
    std::size_t undated = 0;
    for (const auto& [position, pinnedAt] : pins) {
        // The archive's pin time is kept; one it does not give is the import's.
        times[position] =
            pinnedAt ? *pinnedAt : importedAt.addingTimeInterval(static_cast<double>(++undated) / 1000.0);
    }
    return times;
}

std::optional<std::string> HistoryImporter::importedText(const ExportItem& item) {
    std::vector<std::string> paths;
    if (item.files) {
        for (const auto& file : *item.files) {
            if (!file.path.empty()) paths.push_back(file.path);
        }
    }
    if (paths.empty()) return item.text;
    std::string joined;
    if (item.text) {
        const bool namesAFile = std::any_of(paths.begin(), paths.end(), [&](const std::string& path) {
            return *item.text == path || *item.text == importLastPathComponent(path);
        });
        if (!namesAFile) joined = *item.text + "\n";
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
        if (i > 0) joined += "\n";
        joined += paths[i];
    }
    return joined;
}

std::int64_t HistoryImporter::contentSize(const ExportItem& item) {
    std::int64_t size = importFilePathsOf(item) ? importByteCount(importedText(item)) : importByteCount(item.text);
    size += importByteCount(item.url) + importByteCount(item.title) + importByteCount(item.linkTitle) +
            importByteCount(item.note) + importByteCount(item.category);
    size += importByteCount(item.rtf) + importByteCount(item.html);
    if (item.image) size += static_cast<std::int64_t>(item.image->data.size());
    return size;
}

std::optional<ClipboardData> HistoryImporter::clipboardData(const ExportItem& item, std::int64_t maxBytes) {
    ExportItem content;
    content.text = item.text;
    content.rtf = item.rtf;
    content.html = item.html;
    content.url = item.url;
    content.image = item.image;
    content.files = item.files;
    content.title = item.title;
    content.linkTitle = item.linkTitle;
    content.note = item.note;
    content.category = item.category;
    content.secret = item.secret;
    return clipboardData(std::move(content), maxBytes);
}

std::optional<ClipboardData> HistoryImporter::clipboardData(ExportItem&& item, std::int64_t maxBytes) {
    const bool carriesContent = item.text || importFilePathsOf(item) || item.rtf || item.html || item.url || item.image;
    if (!carriesContent || contentSize(item) > maxBytes) return std::nullopt;
    ClipboardData data;
    data.text = importFilePathsOf(item) ? importedText(item) : std::move(item.text);
    data.rtf = std::move(item.rtf);
    data.html = std::move(item.html);
    data.url = std::move(item.url);
    if (item.image) {
        data.image = std::move(item.image->data);
        data.imageFormatRaw = std::move(item.image->format);
    }
    data.title = std::move(item.title);
    data.linkTitle = std::move(item.linkTitle);
    data.note = std::move(item.note);
    if (item.secret == true) data.hasSensitiveData = true;
    if (data.text) data.contentTypes.insert(ClipboardContentType::text);
    if (data.rtf) data.contentTypes.insert(ClipboardContentType::rtf);
    if (data.html) data.contentTypes.insert(ClipboardContentType::html);
    if (data.url) data.contentTypes.insert(ClipboardContentType::url);
    if (data.image) data.contentTypes.insert(ClipboardContentType::image);
    return data;
}

std::string HistoryImporter::importedID(const std::string& id) {
    if (auto parsed = Uuid::parse(id)) return parsed->uuidString();
    return Uuid::random().uuidString();
}

} // namespace velmora
