/*
 * Pins the message text of StorageError for both ways of building one. A code that needs no value
 * goes straight to the constructor, while a status number, an identifier or an inner exception
 * goes through a static factory that appends it after the fixed text. Code, identifier and inner
 * exception are also read back through their accessors.
 */
#include "app/crypto/storage/StorageError.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

TEST(StorageErrorTests, CasesWithoutValuesDescribeThemselves) {
    const std::pair<StorageError::Code, const char*> cases[] = {
        {StorageError::Code::databaseNotInitialized, "Database not initialized"},
        {StorageError::Code::databaseCorrupted, "Database corrupted"},
        {StorageError::Code::diskSpaceInsufficient, "Insufficient disk space"},
        {StorageError::Code::fileSystemError, "File system error"},
        {StorageError::Code::migrationFailed, "Database migration failed"},
        {StorageError::Code::backupFailed, "Backup operation failed"},
        {StorageError::Code::restoreFailed, "Restore operation failed"},
        {StorageError::Code::indexingFailed, "Indexing failed"},
        {StorageError::Code::compressionFailed, "Compression failed"},
        {StorageError::Code::decompressionFailed, "Decompression failed"},
        {StorageError::Code::serializationFailed, "Serialization failed"},
        {StorageError::Code::deserializationFailed, "Deserialization failed"},
        {StorageError::Code::concurrencyConflict, "Concurrency conflict"},
        {StorageError::Code::transactionFailed, "Transaction failed"},
        {StorageError::Code::constraintViolation, "Constraint violation"},
        {StorageError::Code::invalidData, "Invalid data"},
        {StorageError::Code::entityNotFound, "Entity not found"},
        {StorageError::Code::secureRandomGenerationFailed, "Failed to generate secure random data"},
    };
    for (const auto& [code, text] : cases) {
        const StorageError error(code);
        // Compares the characters; EXPECT_EQ on two C strings would compare their addresses.
        EXPECT_STREQ(error.what(), text);
        EXPECT_EQ(error.code(), code);
    }
    // The constructor refuses a code whose message needs a value, so a write failure can only be
    // built with its cause, through writeFailed().
    EXPECT_THROW(StorageError(StorageError::Code::writeFailed), std::invalid_argument);
}

TEST(StorageErrorTests, CasesWithValuesAppendThem) {
    EXPECT_STREQ(StorageError::attributeSetFailed(13).what(), "Failed to set file attributes: 13");
    EXPECT_STREQ(StorageError::attributeSetFailed(-2).what(), "Failed to set file attributes: -2");
    EXPECT_STREQ(StorageError::fileNotFound("A B/C").what(), "File not found: A B/C");
    EXPECT_EQ(StorageError::fileNotFound("id-1").identifier(), "id-1");

    // The cause adds its own full message, so prefixes chain: "x" becomes "File not found: x",
    // then "Read operation failed: File not found: x".
    const auto inner = std::make_exception_ptr(StorageError::fileNotFound("x"));
    EXPECT_STREQ(StorageError::readFailed(inner).what(), "Read operation failed: File not found: x");
    // The cause need not be a StorageError; a standard exception contributes its what().
    EXPECT_STREQ(StorageError::writeFailed(std::make_exception_ptr(std::runtime_error("disk full"))).what(),
                 "Write operation failed: disk full");
    EXPECT_STREQ(StorageError::deleteFailed(inner).what(), "Delete operation failed: File not found: x");
    EXPECT_STREQ(StorageError::saveError(inner).what(), "Save error: File not found: x");
    EXPECT_STREQ(StorageError::fetchError(inner).what(), "Fetch error: File not found: x");
    EXPECT_STREQ(StorageError::deleteError(inner).what(), "Delete error: File not found: x");
    // Exception pointers are equal only when they refer to the same exception object, so a copy
    // with the same message would not pass.
    EXPECT_EQ(StorageError::readFailed(inner).underlying(), inner);
}

} // namespace
} // namespace velmora
