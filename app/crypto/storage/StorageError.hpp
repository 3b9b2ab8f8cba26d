#pragma once

#include <cstdint>
#include <exception>
#include <stdexcept>
#include <string>

namespace velmora {

// A failure of the payload store. what() is the user-facing description of the
// case; cases that wrap another error append that error's description.
class StorageError : public std::runtime_error {
public:
    enum class Code {
        writeFailed,
        readFailed,
        deleteFailed,
        fileNotFound,
        attributeSetFailed,
        saveError,
        fetchError,
        deleteError,
        databaseNotInitialized,
        databaseCorrupted,
        diskSpaceInsufficient,
        fileSystemError,
        migrationFailed,
        backupFailed,
        restoreFailed,
        indexingFailed,
        compressionFailed,
        decompressionFailed,
        serializationFailed,
        deserializationFailed,
        concurrencyConflict,
        transactionFailed,
        constraintViolation,
        invalidData,
        entityNotFound,
        secureRandomGenerationFailed,
    };

    // The cases that wrap an underlying error (writeFailed, readFailed,
    // deleteFailed, saveError, fetchError, deleteError).
    static StorageError writeFailed(std::exception_ptr underlying);
    static StorageError readFailed(std::exception_ptr underlying);
    static StorageError deleteFailed(std::exception_ptr underlying);
    static StorageError saveError(std::exception_ptr underlying);
    static StorageError fetchError(std::exception_ptr underlying);
    static StorageError deleteError(std::exception_ptr underlying);
    static StorageError fileNotFound(const std::string& identifier);
    static StorageError attributeSetFailed(std::int32_t errorNumber);
    // The cases without a payload.
    explicit StorageError(Code code);

    Code code() const { return code_; }
    // The wrapped error, or null for cases without one.
    std::exception_ptr underlying() const { return underlying_; }
    // The identifier of fileNotFound; empty otherwise.
    const std::string& identifier() const { return identifier_; }
    // The system error number of attributeSetFailed; 0 otherwise.
    std::int32_t errorNumber() const { return errorNumber_; }

    // The description of any error as log lines and wrapping cases show it.
    static std::string describe(std::exception_ptr error);

private:
    StorageError(Code code, std::string description, std::exception_ptr underlying, std::string identifier,
                 std::int32_t errorNumber);
    static StorageError wrapping(Code code, const char* prefix, std::exception_ptr underlying);

    Code code_;
    std::exception_ptr underlying_;
    std::string identifier_;
    std::int32_t errorNumber_ = 0;
};

} // namespace velmora
