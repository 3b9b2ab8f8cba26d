/*
 * Gives export tests two password functions, one quick and one failing, with helpers that read and
 * write whole files, list a folder and set up temporary paths. The quick one records each call in
 * members a test can read afterwards. A test builds the folder pair first, since that creates the
 * staging folder.
 */
#pragma once

#include "core/account/keys/AccountCryptoError.hpp"
#include "core/account/keys/PasswordKDF.hpp"
#include "core/export/ExportArchive.hpp"
#include "core/export/ExportArchiveReader.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "platform/crypto/Hkdf.hpp"
#include "platform/crypto/SymmetricKey.hpp"
#include "platform/foundation/Files.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::exporttest {

// A cheap stand-in for Argon2id: the password and every parameter feed an
// HKDF, so a different password, salt or cost gives a different key.
class FastPasswordKDF final : public PasswordKDF {
public:
    SymmetricKey deriveMasterKey(std::string_view password, const AccountKDFParams& params) const override {
        // Recording comes before the check for an empty password, so a refused call is counted
        // too.
        ++calls;
        lastParams = params;
        lastPassword = std::string(password);
        if (password.empty()) throw AccountCryptoError::malformed("argon2 empty password");
        std::string material(password);
        // The separators keep neighbouring numbers apart: memory 1 with iterations 23 gives
        // "|1|23|", while 12 with 3 gives "|12|3|". The salt is not part of this text; it goes
        // into the HKDF as its own argument.
        material += "|" + std::to_string(params.argon2.memoryKiB) + "|" + std::to_string(params.argon2.iterations) + "|" +
                    std::to_string(params.argon2.parallelism);
        const auto bytes = std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(material.data()), material.size());
        return SymmetricKey(Hkdf::derive(bytes, params.argon2.salt, {}, 32));
    }
    mutable int calls = 0;
    mutable AccountKDFParams lastParams;
    mutable std::string lastPassword;
};

// A password function that always fails.
class FailingPasswordKDF final : public PasswordKDF {
public:
    SymmetricKey deriveMasterKey(std::string_view, const AccountKDFParams&) const override {
        throw AccountCryptoError::malformed("argon2id failed: test (1)");
    }
};

inline Bytes readAll(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
}

inline void writeAll(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream stream(path, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes bytesOf(std::string_view text) { return Bytes(text.begin(), text.end()); }

inline std::vector<std::string> stagingNames(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    // The order of a directory walk is unspecified, so callers must not rely on which name comes
    // first.
    for (const auto& entry : std::filesystem::directory_iterator(directory)) names.push_back(entry.path().filename());
    return names;
}

// A private staging folder and a destination folder beside it.
struct ArchiveFolders {
    // Must stay the first member, because the two paths below are initialised from it.
    testing::TemporaryFolder root;
    std::filesystem::path staging = root / "export-staging";
    std::filesystem::path destination = root / "out.vxexport";
    ArchiveFolders() { Files::ensurePrivateDirectory(staging); }
};


} // namespace velmora::exporttest
