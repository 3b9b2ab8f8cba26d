/*
 * Gives storage tests a payload store in a temporary folder, repeatable sample records and small
 * file helpers. A test passes a store's task to run(), then inspects the resulting files directly.
 */
#pragma once

#include "app/crypto/storage/SecureStorageManager.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "support/TemporaryFolder.hpp"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace velmora::testing {

inline EncryptedData sampleRecord(std::size_t ciphertextSize = 16, std::uint8_t fill = 0x41) {
    EncryptedData record;
    record.ciphertext = Bytes(ciphertextSize, fill);
    record.nonce = Bytes(12, 0x01);
    record.tag = Bytes(16, 0x02);
    record.salt = Bytes(32, 0x03);
    record.timestamp = Date(700000000.5);
    record.metadata.keyId = "key-1";
    // The metadata repeats the record's own nonce and tag, so the two places agree.
    record.metadata.nonce = record.nonce;
    record.metadata.authTag = record.tag;
    record.metadata.creationDate = Date(700000000.5);
    return record;
}

inline unsigned modeOf(const std::filesystem::path& path) {
    struct stat st {};
    // lstat reports on a link itself, not its target. The failure value 0xFFFF lies above the mask
    // 07777, so it never equals a real mode.
    if (::lstat(path.c_str(), &st) != 0) return 0xFFFF;
    return st.st_mode & 07777;
}

inline std::string fileText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A payload store over a fresh folder, with both executors driven by hand.
struct StorageFixture {
    // Declaration order matters: the store is built last from the members above it and destroyed
    // first, while they still exist.
    TemporaryFolder root;
    ManualExecutor main;
    ManualExecutor background;
    std::filesystem::path folder = root.path() / "data" / "EncryptedData";
    SecureStorageManager store{folder, main, background};

    // Runs a task of the store to its end and returns its value (or rethrows).
    template <typename T>
    T run(Task<T> task) {
        auto handle = spawn(main, std::move(task));
        // Work on one executor can queue work on the other, so passes repeat until neither ran
        // anything. The sum runs both each time, where || could skip the second.
        while (main.runUntilIdle() + background.runUntilIdle() > 0) {
        }
        return handle.result();
    }
};

} // namespace velmora::testing
