/*
 * Keeps one record of category data in memory and in a sealed JSON file, and decides what happens
 * when the file or its key cannot be used. Reads go through record(), writes through mutate or
 * tryMutate; both load the file on demand, and a write changes a copy, seals it, replaces the file
 * and then updates the cache. The state in storage_ steers this: loaded and setAside permit
 * writes, notLoaded and awaitingKey lead to a load attempt, and the others refuse access. File
 * work runs under ioLock_, while storageMutex_ covers short looks at storage_. Vault notifications
 * change storage_ without waiting for file work, so loads and writes compare vaultLocksSeen before
 * they store a result.
 */
#include "app/intelligence/categories/CategoryStore.hpp"

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/EncryptionManager.hpp"
#include "app/model/json/DecodingError.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "app/model/json/JsonObjectReader.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/FileError.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/runtime/SystemClock.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <system_error>

namespace velmora {

namespace {

std::string storeFailureText(CategoryStore::Failure::Code code) {
    switch (code) {
    case CategoryStore::Failure::Code::notSealed:
        return "The category store is not a sealed envelope";
    case CategoryStore::Failure::Code::notCategoryStore:
        return "The sealed file is not a category store";
    case CategoryStore::Failure::Code::unsupportedVersion:
        return "The category store has an older, unsupported format";
    case CategoryStore::Failure::Code::unsupportedFutureVersion:
        return "The category store comes from a newer format";
    }
    // Reached only by a value outside the enumerators.
    return "The category store could not be read";
}

// The view borrows the bytes, so `bytes` must stay alive and unchanged while the text is in use.
std::string_view storeBytesText(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

// Moves `from` to `to` unless something is already at `to`: 0, or the errno
// (EEXIST when the name is taken). Never replaces a file.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to) {
    // The check and the rename are one kernel step, so no other process can take the name `to` in
    // between.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // EINVAL and ENOSYS mean the flag or the call is not supported here, which the link below can
    // replace. Other errors, EEXIST among them, are final.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: a hard link fails on a taken name too.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    // After the link the file has both names, and removing the old one completes the move. If that
    // fails, the new name is taken back so that the file is still found at `from` alone.
    if (::unlink(from.c_str()) != 0) {
        // Saved first because the next unlink may overwrite errno.
        const int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

// One static clock for the whole process, so the pointer kept by a store does not depend on the
// store's own lifetime.
const Clock& systemClockForStore() {
    static const SystemClock clock;
    return clock;
}

} // namespace

std::string_view rawValue(CategoryStore::State state) {
    switch (state) {
    case CategoryStore::State::notLoaded:
        return "notLoaded";
    case CategoryStore::State::awaitingKey:
        return "awaitingKey";
    case CategoryStore::State::locked:
        return "locked";
    case CategoryStore::State::loaded:
        return "loaded";
    case CategoryStore::State::setAside:
        return "setAside";
    case CategoryStore::State::leftUnread:
        return "leftUnread";
    case CategoryStore::State::unsupportedFuture:
        return "unsupportedFuture";
    }
    return "notLoaded";
}

CategoryStore::Failure::Failure(Code code) : std::runtime_error(storeFailureText(code)), code_(code) {}

// --- Record ------------------------------------------------------------------------------

Json CategoryStore::Record::toJson() const {
    Json value = Json::object();
    value["formatVersion"] = formatVersion;
    value["categories"] = categories;
    value["declinedNames"] = declinedNames;
    // Starts as an array so that a record without rules still writes an empty list; fromJson
    // requires the key.
    Json ruleArray = Json::array();
    for (const auto& rule : rules) ruleArray.push_back(rule.toJson());
    value["rules"] = std::move(ruleArray);
    value["rulesConfigured"] = rulesConfigured;
    return value;
}

CategoryStore::Record CategoryStore::Record::fromJson(const Json& value) {
    JsonObjectReader reader(value, "");
    Record record;
    // Only read here; decode compares it with currentFormatVersion.
    record.formatVersion = reader.requiredInt64("formatVersion");
    record.categories = JsonCoding::readStringArray(reader.required("categories"), reader.pathOf("categories"));
    record.declinedNames =
        JsonCoding::readStringArray(reader.required("declinedNames"), reader.pathOf("declinedNames"));
    const Json& rules = JsonCoding::readArray(reader.required("rules"), reader.pathOf("rules"));
    // Each rule is read with its own path, so a decoding error in the second rule carries the path
    // of element 1 of "rules".
    for (std::size_t i = 0; i < rules.size(); ++i) {
        record.rules.push_back(CategoryRule::fromJson(rules[i], JsonCoding::elementPath(reader.pathOf("rules"), i)));
    }
    record.rulesConfigured = reader.requiredBool("rulesConfigured");
    return record;
}

// --- Creation ----------------------------------------------------------------------------

CategoryStore::CategoryStore(Environment environment) : environment_(std::move(environment)) {
    // Filled in before the observers are registered, so later code can use the clock and
    // isKeyUnavailable without checking for null or an empty function.
    if (environment_.clock == nullptr) environment_.clock = &systemClockForStore();
    if (!environment_.isKeyUnavailable) environment_.isKeyUnavailable = [] { return false; };
    observeVault();
}

// The two lambdas hold `encryption` by reference, so it must outlive the store. The braces fill
// Environment by position and must follow the order of its fields.
CategoryStore::CategoryStore(std::filesystem::path fileURL, const EncryptionManager& encryption,
                             std::function<bool()> isKeyUnavailable, NotificationCenter* notificationCenter,
                             bool leavesUnreadableFileInTestingMode, bool isTestingMode, const Clock* clock)
    : CategoryStore(Environment{std::move(fileURL),
                                [&encryption](const Bytes& plaintext, const std::optional<Bytes>& associatedData) {
                                    return encryption.encrypt(plaintext, associatedData);
                                },
                                [&encryption](const EncryptedData& envelope) { return encryption.decrypt(envelope); },
                                std::move(isKeyUnavailable), notificationCenter, leavesUnreadableFileInTestingMode,
                                isTestingMode, clock}) {}

// Both callbacks capture `this`, so they are cancelled before any member they use is destroyed.
CategoryStore::~CategoryStore() {
    lockObservation_.cancel();
    unlockObservation_.cancel();
}

void CategoryStore::observeVault() {
    if (environment_.notificationCenter == nullptr) return;
    lockObservation_ = environment_.notificationCenter->addObserver(
        vaultDidLock, [this](const Notification&) { handleVaultDidLock(); });
    unlockObservation_ = environment_.notificationCenter->addObserver(
        vaultDidUnlock, [this](const Notification&) { handleVaultDidUnlock(); });
}

// --- State -------------------------------------------------------------------------------

CategoryStore::State CategoryStore::state() const {
    MutexLock lock(storageMutex_);
    return storage_.state;
}

// State and record change under one lock, so no reader sees a new state paired with an old record.
void CategoryStore::setState(State state, std::optional<Record> record) {
    MutexLock lock(storageMutex_);
    storage_.state = state;
    storage_.cachedRecord = std::move(record);
}

// Takes only the internal lock, so the decrypted record leaves the cache without waiting for a
// running read or write. Raising the count tells such an operation that its result must not be
// cached.
void CategoryStore::handleVaultDidLock() {
    MutexLock lock(storageMutex_);
    ++storage_.vaultLocksSeen;
    storage_.cachedRecord.reset();
    storage_.state = State::locked;
}

void CategoryStore::handleVaultDidUnlock() { resetForKeyRetry(); }

// Loads nothing itself: the next record() or tryMutate finds notLoaded and reads the file. Other
// states stay, so a loaded record is not dropped.
void CategoryStore::resetForKeyRetry() {
    MutexLock lock(storageMutex_);
    if (storage_.state == State::awaitingKey || storage_.state == State::locked) storage_.state = State::notLoaded;
}

// --- Coding ------------------------------------------------------------------------------

const Bytes& CategoryStore::sealedLabel() {
    static const Bytes label(sealedLabelText.begin(), sealedLabelText.end());
    return label;
}

// Two layers: the record becomes JSON and is sealed, then the envelope is itself written as text.
// decode undoes them in reverse order and expects the same label.
Bytes CategoryStore::encode(const Record& record, const Seal& seal) {
    const std::string plaintext = JsonCoding::encode(record.toJson());
    const EncryptedData envelope = seal(Bytes(plaintext.begin(), plaintext.end()), sealedLabel());
    const std::string text = envelope.encode();
    return Bytes(text.begin(), text.end());
}

CategoryStore::Record CategoryStore::decode(const Bytes& data, const Open& open) {
    EncryptedData envelope;
    try {
        envelope = EncryptedData::decode(storeBytesText(data));
    } catch (const DecodingError&) {
        throw Failure(Failure::Code::notSealed);
    }
    // Only envelope version 2 passes: 3 and above count as a newer format, 1 and below as an older
    // one. The difference matters to the load, which leaves a newer file in place but sets an
    // older one aside.
    if (envelope.metadata.version >= 3) throw Failure(Failure::Code::unsupportedFutureVersion);
    if (envelope.metadata.version < 2) throw Failure(Failure::Code::unsupportedVersion);
    // Checked before `open`, so an envelope sealed for another purpose is refused without being
    // decrypted.
    if (!envelope.associatedData || *envelope.associatedData != sealedLabel()) {
        throw Failure(Failure::Code::notCategoryStore);
    }
    const Bytes plaintext = open(envelope);
    Record record = Record::fromJson(JsonCoding::parse(storeBytesText(plaintext)));
    // The record has its own version, separate from the envelope's. With currentFormatVersion at
    // 1, a 0 is unsupported and a 2 comes from a newer format.
    if (record.formatVersion < currentFormatVersion) throw Failure(Failure::Code::unsupportedVersion);
    if (record.formatVersion > currentFormatVersion) throw Failure(Failure::Code::unsupportedFutureVersion);
    return record;
}

// --- Loading -----------------------------------------------------------------------------

void CategoryStore::loadIfNeededUnderIOLock() {
    std::uint64_t locksAtStart = 0;
    {
        MutexLock lock(storageMutex_);
        if (storage_.state != State::notLoaded && storage_.state != State::awaitingKey) return;
        locksAtStart = storage_.vaultLocksSeen;
    }
    // Publishes a finished load unless the vault locked while it ran.
    auto publish = [&](State state, std::optional<Record> record) {
        MutexLock lock(storageMutex_);
        // The state alone is not enough: a lock followed by an unlock during the load leaves
        // notLoaded again. The count shows it, for example 4 at the start and 5 now, and the
        // record is dropped.
        if (storage_.vaultLocksSeen != locksAtStart || storage_.state == State::locked) {
            storage_.cachedRecord.reset();
            storage_.state = State::locked;
            return;
        }
        storage_.state = state;
        storage_.cachedRecord = std::move(record);
    };

    const auto& url = environment_.fileURL;
    // No file is a valid empty store only while the key is available. Without the key the state is
    // awaitingKey, which refuses writes. Loading does not create the file.
    if (!Files::mayExist(url)) {
        const bool keyUnavailable = environment_.isKeyUnavailable();
        if (keyUnavailable) {
            publish(State::awaitingKey, std::nullopt);
        } else {
            publish(State::loaded, Record{});
        }
        return;
    }

    Bytes data;
    try {
        data = Files::readFile(url, maximumFileSize);
    } catch (...) {
        logger_.error("Reading the category store failed ({}); it is read again on the next try",
                      {pub(currentExceptionTypeName())});
        // A failed read says nothing about the content, so the file is not set aside.
        publish(State::awaitingKey, std::nullopt);
        return;
    }

    try {
        publish(State::loaded, decode(data, environment_.open));
        return;
    } catch (const EncryptionError& error) {
        // Only a missing key is worth waiting for. Other encryption errors leave the try block and
        // go on to the handling of unreadable files.
        if (error.code() == EncryptionError::Code::keyNotAvailable) {
            publish(State::awaitingKey, std::nullopt);
            return;
        }
    } catch (const FileError&) {
        publish(State::awaitingKey, std::nullopt);
        return;
    } catch (const Failure& failure) {
        // The other failure codes fall through and count as unreadable.
        if (failure.code() == Failure::Code::unsupportedFutureVersion) {
            publish(State::unsupportedFuture, std::nullopt);
            return;
        }
    } catch (...) {
        // Damaged plaintext and the like: an unreadable file, handled below.
        logger_.error("The category store does not open ({}); it is treated as unreadable",
                      {pub(currentExceptionTypeName())});
    }

    if (environment_.leavesUnreadableFileInTestingMode && environment_.isTestingMode) {
        publish(State::leftUnread, std::nullopt);
        return;
    }
    if (setAsideUnreadableFileLocked()) {
        // The path is free now, so the store goes on with an empty record and accepts writes; the
        // first successful one turns the state into loaded.
        publish(State::setAside, Record{});
    } else {
        // The file still holds the path, and leftUnread makes tryMutate return false so that it is
        // not overwritten.
        publish(State::leftUnread, std::nullopt);
    }
}

std::filesystem::path CategoryStore::setAsidePrefixPath() const {
    const auto& url = environment_.fileURL;
    const std::string base = url.stem().string();
    // The prefix follows the store's own file name: "notes.json" gives "notes.unreadable-", which
    // keeps the copies of different stores in one folder apart.
    const std::string prefix = base == "category-store" ? "category-store.unreadable-" : base + ".unreadable-";
    return url.parent_path() / prefix;
}

bool CategoryStore::setAsideUnreadableFileLocked() {
    const double seconds = Date::fromTimePoint(environment_.clock->wallNow()).timeIntervalSince1970();
    const std::string stamp = std::to_string(static_cast<std::int64_t>(std::trunc(seconds)));
    const std::string prefix = setAsidePrefixPath().string();
    // At second 1700000000 the first name ends in "unreadable-1700000000.json", the next in
    // "-1700000000-2.json", and the last one tried in "-1000.json".
    for (int n = 1; n <= maximumSetAsideNumber; ++n) {
        const std::filesystem::path candidate =
            prefix + stamp + (n == 1 ? std::string() : "-" + std::to_string(n)) + ".json";
        const int error = moveWithoutReplacing(environment_.fileURL, candidate);
        // A taken name only moves on to the next number. Any other error would meet the next name
        // as well, so the loop ends and the file stays.
        if (error == EEXIST) continue;
        if (error != 0) break;
        logger_.error("Category store could not be read and was moved aside to {}",
                      {pub(candidate.filename().string())});
        return true;
    }
    logger_.error("Category store could not be read and could not be moved aside; left in place");
    return false;
}

// --- Reading and writing -----------------------------------------------------------------

CategoryStore::Record CategoryStore::record() {
    {
        MutexLock lock(storageMutex_);
        switch (storage_.state) {
        case State::locked:
        case State::leftUnread:
        case State::unsupportedFuture:
            return Record{};
        case State::loaded:
        case State::setAside:
            return storage_.cachedRecord.value_or(Record{});
        case State::notLoaded:
        case State::awaitingKey:
            break;
        }
    }
    MutexLock io(ioLock_);
    loadIfNeededUnderIOLock();
    MutexLock lock(storageMutex_);
    // The load may have ended without a record, for example in awaitingKey or locked; the caller
    // then gets the empty one.
    return storage_.cachedRecord.value_or(Record{});
}

bool CategoryStore::mutate(const std::function<void(Record&)>& change) {
    // The wrapper always commits, so false from mutate means a refused state or a failed write.
    return tryMutate([&change](Record& record) {
        change(record);
        return true;
    });
}

bool CategoryStore::tryMutate(const std::function<bool(Record&)>& change) {
    // Held from the load to the end of the write, so two concurrent changes are applied one after
    // the other and neither is lost.
    MutexLock io(ioLock_);
    return tryMutateUnderIOLock(change);
}

void CategoryStore::writeRecordFile(const Record& record) {
    // Sealing comes first: if it throws, neither the folder nor the existing file has been
    // touched.
    const Bytes bytes = encode(record, environment_.seal);
    const auto folder = environment_.fileURL.parent_path();
    // A bare file name has an empty parent path, and there is no folder to create.
    if (!folder.empty()) std::filesystem::create_directories(folder);
    Files::atomicWrite(environment_.fileURL, bytes);
}

// The caller must hold ioLock_. `change` works on a copy, so a refusal or a failed write does not
// leave a half-made change in the cache.
bool CategoryStore::tryMutateUnderIOLock(const std::function<bool(Record&)>& change) {
    loadIfNeededUnderIOLock();
    std::uint64_t locksAtStart = 0;
    Record working;
    {
        MutexLock lock(storageMutex_);
        if (storage_.state != State::loaded && storage_.state != State::setAside) return false;
        locksAtStart = storage_.vaultLocksSeen;
        working = storage_.cachedRecord.value_or(Record{});
    }
    // Called without the internal lock, so `change` may ask for state() without blocking itself.
    if (!change(working)) return false;

    try {
        writeRecordFile(working);
    } catch (const EncryptionError& error) {
        if (error.code() == EncryptionError::Code::keyNotAvailable) {
            // Drops the cached record, so the next access loads from the file again. The errors
            // logged below keep the cache, which still matches the last load or write.
            setState(State::awaitingKey, std::nullopt);
        } else {
            logger_.error("Failed to save category store: {}", {pub(currentExceptionTypeName())});
        }
        return false;
    } catch (...) {
        logger_.error("Failed to save category store: {}", {pub(currentExceptionTypeName())});
        return false;
    }

    MutexLock lock(storageMutex_);
    // If the vault locked during the write, the new record is not cached. The result is still true
    // because the file was written.
    if (storage_.vaultLocksSeen != locksAtStart || storage_.state == State::locked) {
        storage_.cachedRecord.reset();
        storage_.state = State::locked;
    } else {
        storage_.cachedRecord = std::move(working);
        storage_.state = State::loaded;
    }
    return true;
}

bool CategoryStore::setRules(std::vector<CategoryRule> rules) {
    return mutate([&rules](Record& record) {
        record.rules = std::move(rules);
        // Set even for an empty list, which keeps "configured with no rules" distinct from "never
        // configured".
        record.rulesConfigured = true;
    });
}

bool CategoryStore::setCategories(std::vector<std::string> categories) {
    // The names replace the whole list; declined names and rules stay as they were.
    return mutate([&categories](Record& record) { record.categories = std::move(categories); });
}

} // namespace velmora
