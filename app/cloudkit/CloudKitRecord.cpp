/*
 * Reads fields out of a record, turns a change token into stored bytes and back, and builds and
 * unpacks cloud errors. The with... methods fill in a CKError before it is thrown, and the
 * CKErrors helpers read it again from a stored exception pointer.
 */
#include "app/cloudkit/CloudKitRecord.hpp"

#include "platform/foundation/ErrorTypeName.hpp"

#include <algorithm>
#include <string_view>

namespace velmora {

namespace {

// The stored form of a change token begins with this label.
constexpr std::string_view changeTokenArchiveLabel = "velmora.cloudkit.change-token.v1";

} // namespace

const CKRecordValue* CKRecord::value(const std::string& key) const {
    auto found = fields_.find(key);
    // Points into the record's own map: a later set on the key changes the value seen here, and
    // removing the key leaves the pointer dangling.
    return found == fields_.end() ? nullptr : &found->second;
}

Bytes CKServerChangeToken::archive() const {
    Bytes out(changeTokenArchiveLabel.begin(), changeTokenArchiveLabel.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

std::optional<CKServerChangeToken> CKServerChangeToken::unarchive(const Bytes& archived) {
    // The label is 32 bytes, so 33 is the shortest archive accepted; a bare label is refused. The
    // size test also keeps the comparison below within the buffer.
    if (archived.size() <= changeTokenArchiveLabel.size()) return std::nullopt;
    if (!std::equal(changeTokenArchiveLabel.begin(), changeTokenArchiveLabel.end(), archived.begin())) {
        return std::nullopt;
    }
    return CKServerChangeToken{
        Bytes(archived.begin() + static_cast<std::ptrdiff_t>(changeTokenArchiveLabel.size()), archived.end())};
}

CKError::CKError(int code, std::string localizedDescription)
    : std::runtime_error(std::move(localizedDescription)), code_(code) {}

CKError& CKError::withRetryAfterEntry(RetryAfterEntry entry) {
    retryAfterEntry_ = std::move(entry);
    return *this;
}

CKError& CKError::withRetryAfterSeconds(double seconds) {
    retryAfterSeconds_ = seconds;
    return *this;
}

CKError& CKError::withServerRecord(CKRecord record) {
    // Held as shared and const, so copies of the error refer to one record.
    serverRecord_ = std::make_shared<const CKRecord>(std::move(record));
    return *this;
}

std::optional<int> CKErrors::code(const std::exception_ptr& error) {
    if (auto cloud = cloudError(error)) return cloud->code();
    return std::nullopt;
}

std::optional<CKError> CKErrors::cloudError(const std::exception_ptr& error) {
    return inspectStoredException<CKError>(error, std::optional<CKError>(),
                                           [](const CKError& cloud) { return std::optional<CKError>(cloud); });
}

std::string CKErrors::localizedDescription(const std::exception_ptr& error) { return exceptionDescription(error); }

} // namespace velmora
