/*
 * Turns the rows of the Recently Deleted bin into one sealed envelope on disk and back. Writing
 * builds JSON text from the rows, encrypts it with the label as associated data, replaces the file
 * and then flushes it; reading decodes the envelope, checks the label and only then has the
 * caller's `open` decrypt it. The two sides report trouble differently: reading throws, while
 * writing logs the error and returns false.
 */
#include "app/history/RecentlyDeletedFile.hpp"

#include "app/crypto/EncryptionManager.hpp"
#include "app/model/json/JsonCoding.hpp"
#include "core/history/EnvelopeLabels.hpp"
#include "platform/foundation/ErrorTypeName.hpp"
#include "platform/foundation/Files.hpp"
#include "platform/foundation/Logger.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace velmora {

namespace {

std::string failureText(RecentlyDeletedFile::Failure::Code code) {
    return code == RecentlyDeletedFile::Failure::Code::notSealed
               ? "The Recently Deleted file is not a sealed envelope"
               : "The sealed file is not a Recently Deleted file";
}

void flushPath(const std::filesystem::path& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    // A path that cannot be opened is passed over without a word to the caller, so flushing is
    // best effort.
    if (fd < 0) return;
    (void)::fsync(fd);
    ::close(fd);
}

} // namespace

RecentlyDeletedFile::Failure::Failure(Code code) : std::runtime_error(failureText(code)), code_(code) {}

const Bytes& RecentlyDeletedFile::sealedLabel() {
    // Built on the first call and kept for the rest of the run, so the returned reference stays
    // valid.
    static const Bytes label = EnvelopeLabels::copy(EnvelopeLabels::recentlyDeletedFileLabel);
    return label;
}

std::vector<RecentlyDeletedRow> RecentlyDeletedFile::decode(const Bytes& data,
                                                           const std::function<Bytes(const EncryptedData&)>& open) {
    EncryptedData envelope;
    try {
        envelope = EncryptedData::decode(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    } catch (...) {
        Logger("ClipboardManager")
            .debug("The Recently Deleted file does not decode as an envelope ({})", {pub(currentExceptionTypeName())});
        throw Failure(Failure::Code::notSealed);
    }
    // The label is compared before decryption, so another kind of sealed file is refused without
    // `open` being called. An envelope with no associated data is refused with the same code.
    if (!envelope.associatedData || *envelope.associatedData != sealedLabel()) {
        throw Failure(Failure::Code::notRecentlyDeleted);
    }
    const Bytes plaintext = open(envelope);
    const Json array =
        JsonCoding::parse(std::string_view(reinterpret_cast<const char*>(plaintext.data()), plaintext.size()));
    const Json& elements = JsonCoding::readArray(array, "");
    std::vector<RecentlyDeletedRow> rows;
    rows.reserve(elements.size());
    for (std::size_t i = 0; i < elements.size(); ++i) {
        rows.push_back(RecentlyDeletedRow::fromJson(elements[i], JsonCoding::elementPath("", i)));
    }
    return rows;
}

bool RecentlyDeletedFile::write(const std::vector<RecentlyDeletedRow>& rows, const std::filesystem::path& url,
                                const EncryptionManager& encryption) {
    try {
        Json array = Json::array();
        for (const auto& row : rows) array.push_back(row.toJson());
        const std::string plaintext = JsonCoding::encode(array);
        const EncryptedData envelope = encryption.encrypt(
            std::span(reinterpret_cast<const std::uint8_t*>(plaintext.data()), plaintext.size()), sealedLabel());
        Files::atomicWrite(url, envelope.encode());
    } catch (...) {
        Logger("ClipboardManager").error("recently-deleted.json could not be written ({}); the file is left as it was",
                                         {pub(currentExceptionTypeName())});
        return false;
    }
    // Reached only once the new file is in place; a flush that fails does not turn the result into
    // false.
    orderBeforeLaterWrites(url);
    return true;
}

void RecentlyDeletedFile::orderBeforeLaterWrites(const std::filesystem::path& path) {
    flushPath(path, O_RDONLY);
    // A bare name such as "recently-deleted.json" has an empty parent path, so "." is flushed in
    // its place. The folder needs its own flush because the file's name is an entry in the folder,
    // which fsync on the file alone need not write out.
    flushPath(path.parent_path().empty() ? std::filesystem::path(".") : path.parent_path(), O_RDONLY | O_DIRECTORY);
}

} // namespace velmora
