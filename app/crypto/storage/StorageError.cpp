/*
 * Builds the storage layer's exceptions, each with its full message composed at construction and
 * handed to std::runtime_error, so what() only returns it. Cases with fixed text go through the
 * one-argument constructor, which looks the message up by code. Cases that carry a value go
 * through static factories, which put the value into the message and also keep it as a field. Both
 * routes end in the five-argument constructor.
 */
#include "app/crypto/storage/StorageError.hpp"

#include "platform/foundation/ErrorTypeName.hpp"

#include <utility>

namespace velmora {

namespace {

// Covers just the codes whose message needs no further value. Code::writeFailed, for instance, has
// no label here and ends in the throw below.
const char* fixedDescription(StorageError::Code code) {
    using Code = StorageError::Code;
    switch (code) {
    case Code::databaseNotInitialized: return "Database not initialized";
    case Code::databaseCorrupted: return "Database corrupted";
    case Code::diskSpaceInsufficient: return "Insufficient disk space";
    case Code::fileSystemError: return "File system error";
    case Code::migrationFailed: return "Database migration failed";
    case Code::backupFailed: return "Backup operation failed";
    case Code::restoreFailed: return "Restore operation failed";
    case Code::indexingFailed: return "Indexing failed";
    case Code::compressionFailed: return "Compression failed";
    case Code::decompressionFailed: return "Decompression failed";
    case Code::serializationFailed: return "Serialization failed";
    case Code::deserializationFailed: return "Deserialization failed";
    case Code::concurrencyConflict: return "Concurrency conflict";
    case Code::transactionFailed: return "Transaction failed";
    case Code::constraintViolation: return "Constraint violation";
    case Code::invalidData: return "Invalid data";
    case Code::entityNotFound: return "Entity not found";
    case Code::secureRandomGenerationFailed: return "Failed to generate secure random data";
    // Because of this default, compilers do not usually warn about an enumerator without a label:
    // a new fixed-text code left out above compiles and throws when it is first used.
    default: break;
    }
    // The remaining cases carry a value and have their own factories.
    throw std::invalid_argument("this storage error case carries a value");
}

} // namespace

// Fields a case does not use hold nullptr, "" or 0, so look at the code before reading them.
StorageError::StorageError(Code code, std::string description, std::exception_ptr underlying,
                           std::string identifier, std::int32_t errorNumber)
    : std::runtime_error(std::move(description)),
      code_(code),
      underlying_(std::move(underlying)),
      identifier_(std::move(identifier)),
      errorNumber_(errorNumber) {}

// The lookup runs before the base is constructed, so a code that carries a value leaves here as
// std::invalid_argument, not as a StorageError.
StorageError::StorageError(Code code) : StorageError(code, fixedDescription(code), nullptr, "", 0) {}

std::string StorageError::describe(std::exception_ptr error) { return exceptionDescription(error); }

StorageError StorageError::wrapping(Code code, const char* prefix, std::exception_ptr underlying) {
    // The text must be made before the next line moves the pointer away. An underlying error
    // described as "disk full" under writeFailed gives "Write operation failed: disk full".
    std::string description = prefix + describe(underlying);
    return StorageError(code, std::move(description), std::move(underlying), "", 0);
}

StorageError StorageError::writeFailed(std::exception_ptr underlying) {
    return wrapping(Code::writeFailed, "Write operation failed: ", std::move(underlying));
}
StorageError StorageError::readFailed(std::exception_ptr underlying) {
    return wrapping(Code::readFailed, "Read operation failed: ", std::move(underlying));
}
StorageError StorageError::deleteFailed(std::exception_ptr underlying) {
    return wrapping(Code::deleteFailed, "Delete operation failed: ", std::move(underlying));
}
StorageError StorageError::saveError(std::exception_ptr underlying) {
    return wrapping(Code::saveError, "Save error: ", std::move(underlying));
}
StorageError StorageError::fetchError(std::exception_ptr underlying) {
    return wrapping(Code::fetchError, "Fetch error: ", std::move(underlying));
}
StorageError StorageError::deleteError(std::exception_ptr underlying) {
    return wrapping(Code::deleteError, "Delete error: ", std::move(underlying));
}
StorageError StorageError::fileNotFound(const std::string& identifier) {
    // The identifier is kept apart from the message too, so a handler need not parse it out of the
    // text.
    return StorageError(Code::fileNotFound, "File not found: " + identifier, nullptr, identifier, 0);
}
StorageError StorageError::attributeSetFailed(std::int32_t errorNumber) {
    // The number appears in decimal, not as system error text: 13 gives "Failed to set file
    // attributes: 13".
    return StorageError(Code::attributeSetFailed, "Failed to set file attributes: " + std::to_string(errorNumber),
                        nullptr, "", errorNumber);
}

} // namespace velmora
