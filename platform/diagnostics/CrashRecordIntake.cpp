/*
 * Collects the crash records waiting in the data folder and turns each readable one into a
 * diagnostic holding a JSON call-stack tree. Set-aside records are sorted, the last run's record
 * goes behind them, and the surplus at the front is deleted. The rest are read, removed from disk,
 * decoded and converted one by one, so a failure in conversion costs only that record. Conversion
 * looks up function names in the object files still on disk.
 */
#include "platform/diagnostics/CrashRecordIntake.hpp"

#include "platform/diagnostics/CrashHandler.hpp"
#include "platform/diagnostics/CrashRecord.hpp"
#include "platform/diagnostics/ElfSymbols.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Hex.hpp"
#include "platform/foundation/Logger.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <map>
#include <memory>

namespace velmora {
namespace {

const Logger& crashIntakeLogger() {
    static const Logger logger("CrashRecordIntake");
    return logger;
}

// "/usr/lib/libexample.so" gives "libexample.so"; a name without a slash, or an empty one, comes
// back unchanged.
std::string crashObjectFileName(const std::string& name) {
    const auto slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(slash + 1);
}

// Reads, removes and decodes one record.
std::optional<CrashDiagnostic> takeCrashRecordFile(const std::filesystem::path& path) {
    Bytes bytes;
    bool readable = true;
    try {
        bytes = Files::readFile(path, CrashRecord::maximumRecordBytes, Files::FollowSymlinks::no);
    } catch (const FileError& error) {
        crashIntakeLogger().error("Refused the crash record of the previous run (it could not be read: {}).",
                                  {pub(error.reason() == FileError::Reason::tooLarge ? "too large" : "unreadable")});
        readable = false;
    }
    // Removal comes before decoding, so a record that fails there has already been dealt with. If
    // removal itself fails, the bytes in hand are still decoded, and the file may be met again at
    // the next launch.
    try {
        Files::removeIfExists(path);
    } catch (...) {
        crashIntakeLogger().error("Could not remove the crash record of the previous run ({}).",
                                  {pub(currentExceptionTypeName())});
    }
    if (!readable) return std::nullopt;
    const auto decoding = decodeCrashRecord(bytes);
    if (!decoding.record) {
        crashIntakeLogger().error("Refused the crash record of the previous run ({}).", {pub(decoding.refusal)});
        return std::nullopt;
    }
    try {
        return CrashRecordIntake::diagnostic(*decoding.record);
    } catch (...) {
        crashIntakeLogger().error("Could not turn the crash record of the previous run into a report ({}).",
                                  {pub(currentExceptionTypeName())});
        return std::nullopt;
    }
}

} // namespace

std::vector<CrashDiagnostic> CrashRecordIntake::takePendingCrashes(const std::filesystem::path& dataFolder) {
    try {
        Files::removeIfExists(CrashHandler::partialRecordPath(dataFolder));
    } catch (...) {
        crashIntakeLogger().error("Could not remove a partial crash record ({}); it is left in place.",
                                  {pub(currentExceptionTypeName())});
    }
    std::vector<std::filesystem::path> records;
    std::error_code error;
    // The error_code forms end the loop instead of throwing when the folder is missing or cannot
    // be read further; records found up to then are kept.
    for (std::filesystem::directory_iterator entry(dataFolder, error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.rfind(CrashHandler::earlierRecordPrefix, 0) == 0 && name.ends_with(".bin")) {
            records.push_back(entry->path());
        }
    }
    // Names are compared as text, which matches time order as long as their nanosecond numbers
    // have equally many digits.
    std::sort(records.begin(), records.end());
    std::error_code missing;
    const auto last = CrashHandler::recordPath(dataFolder);
    // symlink_status looks at the name itself, so a link with a missing target still counts. This
    // record goes last because the others were set aside before it was written, and so the cut
    // below spares it.
    if (std::filesystem::exists(std::filesystem::symlink_status(last, missing))) records.push_back(last);

    // With 5 records and a limit of 3, indexes 0 and 1 are deleted and 2 to 4 are read. The
    // comparison keeps the unsigned subtraction from wrapping when there are fewer.
    const std::size_t older = records.size() > maximumPendingRecords ? records.size() - maximumPendingRecords : 0;
    for (std::size_t index = 0; index < older; ++index) {
        std::error_code ignored;
        std::filesystem::remove(records[index], ignored);
    }
    if (older > 0) crashIntakeLogger().notice("Removed {} older crash record(s) unread.", {pub(older)});
    std::vector<CrashDiagnostic> crashes;
    for (std::size_t index = older; index < records.size(); ++index) {
        if (auto crash = takeCrashRecordFile(records[index])) crashes.push_back(std::move(*crash));
    }
    return crashes;
}

CrashDiagnostic CrashRecordIntake::diagnostic(const CrashRecord& record) {
    // Symbol files are opened once per object, and only when their build id matches.
    std::map<const CrashRecord::LoadedObject*, std::unique_ptr<ElfSymbolFile>> symbolFiles;
    // The key is the object's address inside `record`, which stays put during this call. A failed
    // or mismatched open is stored as null too, so it is not tried again for later frames.
    auto symbolFileFor = [&symbolFiles](const CrashRecord::LoadedObject& object) -> const ElfSymbolFile* {
        auto found = symbolFiles.find(&object);
        if (found == symbolFiles.end()) {
            std::unique_ptr<ElfSymbolFile> file;
            // A relative name would be resolved against the current folder, so only absolute ones
            // are opened. A different build id means the file was replaced, and its symbols could
            // name the wrong functions.
            if (!object.buildId.empty() && !object.name.empty() && object.name.front() == '/') {
                file = ElfSymbolFile::open(object.name);
                if (file && file->buildId() != object.buildId) file.reset();
            }
            found = symbolFiles.emplace(&object, std::move(file)).first;
        }
        return found->second.get();
    };

    std::vector<nlohmann::json> frames;
    frames.reserve(record.frames.size());
    for (std::size_t i = 0; i < record.frames.size(); ++i) {
        const auto address = record.frames[i];
        nlohmann::json frame = {{"address", address}, {"sampleCount", 1}};
        if (const auto* object = record.objectContaining(address)) {
            const auto offset = address - object->loadAddress;
            frame["binaryName"] = crashObjectFileName(object->name);
            if (!object->buildId.empty()) frame["binaryUUID"] = lowerHex(object->buildId);
            frame["offsetIntoBinaryTextSegment"] = offset;
            if (const auto* symbols = symbolFileFor(*object)) {
                // Below the first frame every address is a return address, one past its call.
                const auto lookup = i == 0 || offset == 0 ? offset : offset - 1;
                // If a function covers 0x1000 up to 0x1100 and ends in a call, the return address
                // is 0x1100, already outside it; looking up 0x10ff finds the caller. The offset
                // stored in the frame stays 0x1100.
                if (auto name = symbols->functionContaining(lookup)) frame["symbol"] = std::move(*name);
            }
        }
        frames.push_back(std::move(frame));
    }
    // Each frame is the only sub-frame of the one before it.
    nlohmann::json chain = nlohmann::json::array();
    // Built from the outermost frame inwards: for A, B, C the chain is [C], then [B with C below],
    // then [A with B below]. Without frames it stays an empty array.
    for (auto frame = frames.rbegin(); frame != frames.rend(); ++frame) {
        if (!chain.empty()) (*frame)["subFrames"] = std::move(chain);
        chain = nlohmann::json::array({std::move(*frame)});
    }
    nlohmann::json tree = {
        {"callStackPerThread", true},
        {"callStacks", nlohmann::json::array({{{"callStackRootFrames", std::move(chain)}, {"threadAttributed", true}}})},
    };

    CrashDiagnostic diagnostic;
    // Object and symbol names need not be valid UTF-8. The replace handler substitutes bad bytes,
    // where the default one would throw and lose the whole diagnostic.
    diagnostic.callStackTreeJSON = tree.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    diagnostic.applicationVersion = record.applicationVersion;
    diagnostic.exceptionCode = record.signalCode;
    diagnostic.signal = record.signal;
    return diagnostic;
}

} // namespace velmora
