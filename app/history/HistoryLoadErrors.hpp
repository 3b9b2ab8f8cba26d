#pragma once

#include "app/crypto/EncryptionError.hpp"
#include "app/crypto/storage/StorageError.hpp"
#include "platform/foundation/ErrorTypeName.hpp"

#include <cstdlib>
#include <exception>
#include <string>

namespace velmora {

// What the history's read side needs to know of a caught error.
struct HistoryLoadErrors {
    // The master key cannot be had now: a passing reason, the file stays unread.
    static bool isKeyNotAvailable(const std::exception_ptr& error) {
        return inspectStoredException<EncryptionError>(error, false, [](const EncryptionError& failure) {
            return failure.code() == EncryptionError::Code::keyNotAvailable;
        });
    }

    // The clip's payload file does not exist.
    static bool isPayloadMissing(const std::exception_ptr& error) {
        return inspectStoredException<StorageError>(error, false, [](const StorageError& failure) {
            return failure.code() == StorageError::Code::fileNotFound;
        });
    }

    // The error's type name, logged instead of its text (which may carry paths or ids).
    static std::string typeName(const std::exception_ptr& error) { return exceptionTypeName(error); }
};

} // namespace velmora
