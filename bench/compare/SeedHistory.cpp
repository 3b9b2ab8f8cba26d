// Writes a data folder and a settings folder holding N stored text clips, for
// bench/compare/compare-with-copyq to start the real application on, and
// optionally the same texts, one a line, oldest first, for the peer it is
// compared with. The clips are sealed with the master key of the session's
// keyring, as the application reads it: run it inside scripts/with-session,
// in the same session as the application it seeds.
//
//   velmora_bench_seed_history --clips N --root FOLDER [--texts FILE]
//
// FOLDER/Velmora is the data folder (VELMORA_DATA_DIR), FOLDER/config the
// settings folder (XDG_CONFIG_HOME). FOLDER must not exist yet. Every clip has
// its header row and its payload file, sealed at the clip's time, as the
// application's copies leave them: the storage figures, the recovery of a
// damaged history.sqlite and the launch all see what they would see in use.
//
//   velmora_bench_seed_history --clips N --archive FILE
//
// writes instead an export archive without a password holding the same N texts,
// newest first, each under an id of its own: what History & Storage › Import
// History… takes in (scripts/record-launch-order imports one).

#include "app/crypto/EncryptionManager.hpp"
#include "app/crypto/keychain/KeyRotationManager.hpp"
#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/crypto/storage/SecureStorageManager.hpp"
#include "app/model/ClipboardData.hpp"
#include "core/account/keys/Argon2idKDF.hpp"
#include "core/account/profile/TermsAcceptance.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "core/export/ExportItem.hpp"
#include "core/history/HistoryLaunchPage.hpp"
#include "core/history/HistoryStore.hpp"
#include "core/history/HistoryStoreEnvelope.hpp"
#include "platform/foundation/JSONFileDefaultsStore.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/foundation/Uuid.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/support/StoredTextClips.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace velmora {
namespace {

namespace fs = std::filesystem;

// The text of the i-th stored clip, as writeStoredTextClips writes it; checked
// against the clips it returns, so the two can never silently drift apart.
std::string seededText(std::int64_t i) {
    return "clip number " + std::to_string(i) + " about topic " + std::to_string(i % 97);
}

int usage(const char* why) {
    std::fprintf(stderr, "seed_history: %s\nusage: velmora_bench_seed_history --clips N --root FOLDER [--texts FILE]\n"
                 "       velmora_bench_seed_history --clips N --archive FILE\n",
                 why);
    return 2;
}

int writeArchive(std::int64_t count, const fs::path& archive) {
    if (fs::exists(archive)) {
        std::fprintf(stderr, "seed_history: %s exists already; give a new file\n", archive.c_str());
        return 1;
    }
    testing::TemporaryFolder staging;
    Argon2idKDF kdf;
    ExportArchiveWriter writer(archive, std::nullopt, "seed_history", Date::now(), kdf, staging.path());
    for (std::int64_t i = count - 1; i >= 0; --i) {
        ExportItem item(Uuid::random().uuidString(), "captured", testing::storedTextClipDate(i), false);
        item.text = seededText(i);
        writer.append(item);
    }
    writer.finish();
    std::printf("wrote an archive of %lld clips to %s\n", static_cast<long long>(count), archive.c_str());
    return 0;
}

int seed(std::int64_t count, const fs::path& root, const fs::path& textsFile) {
    if (!std::getenv("VELMORA_KEYRING_AVAILABLE")) {
        std::fprintf(stderr, "seed_history: no keyring in this session: run it under scripts/with-session\n");
        return 1;
    }
    if (fs::exists(root)) {
        std::fprintf(stderr, "seed_history: %s exists already; give a new folder\n", root.c_str());
        return 1;
    }
    const fs::path data = root / "Velmora";
    const fs::path config = root / "config";
    for (const auto& folder : {root, data, config}) {
        fs::create_directories(folder);
        fs::permissions(folder, fs::perms::owner_all, fs::perm_options::replace);
    }
    UserDefaults settings(std::make_unique<JSONFileDefaultsStore>(config / "Velmora" / "defaults.json"));
    settings.set("hasCompletedOnboarding", DefaultsValue(true));
    TermsAcceptance::record(TermsAcceptance::currentTermsDate, Date::now(), settings);

    // The master key as the application finds it in the keyring (made there on first use).
    const std::unique_ptr<KeychainManager> keychain = KeychainManager::makeDefault();
    KeyRotationManager keys{*keychain, false, [] { return std::chrono::system_clock::now(); },
                            [](const SecurityAuditEvent&) {}};
    const auto material = keys.currentKeyMaterial();
    const auto seal = [&](std::span<const std::uint8_t> plaintext, std::span<const std::uint8_t> aad) {
        return HistoryStoreEnvelope::seal(plaintext, material.key, material.keyId, aad);
    };
    const auto clips = testing::writeStoredTextClips(data / "history.sqlite", count, seal, count);
    {
        // The record of the popup's first page (newest first), as a quit of the application leaves it.
        std::vector<std::string> firstPage;
        for (auto it = clips.rbegin(); it != clips.rend() && firstPage.size() < HistoryLaunchPage::maxIDs; ++it) {
            firstPage.push_back(it->first);
        }
        HistoryStore store(data / "history.sqlite");
        syncWait(store.setLaunchPage(HistoryLaunchPage::seal(firstPage, seal)));
        syncWait(store.close());
    }
    // Every clip's payload file, as capture would have written it when the clip was copied,
    // in batches flushed together as an import writes them.
    for (std::int64_t i = 0; i < count; ++i) {
        if (clips[static_cast<std::size_t>(i)].second != seededText(i)) {
            std::fprintf(stderr, "seed_history: the stored texts are not the ones written for the peer\n");
            return 1;
        }
    }
    ManualExecutor main;
    EncryptionManager encryption(keys);
    SecureStorageManager storage(data / "EncryptedData", main, main);
    std::vector<std::pair<std::string, EncryptedData>> batch;
    for (std::int64_t i = 0; i < count; ++i) {
        const auto& [id, text] = clips[static_cast<std::size_t>(i)];
        ClipboardData payload;
        payload.text = text;
        payload.contentTypes = {ClipboardContentType::text};
        const std::string json = payload.encode();
        EncryptedData sealed =
            encryption.encrypt(std::span(reinterpret_cast<const std::uint8_t*>(json.data()), json.size()));
        sealed.timestamp = testing::storedTextClipDate(i);
        batch.emplace_back(id, std::move(sealed));
        if (batch.size() == 5000 || i + 1 == count) {
            SecureStorageManager::writePayloadsTogether(storage.encryptedDataDirectory(), batch);
            batch.clear();
        }
    }
    if (!textsFile.empty()) {
        std::ofstream texts(textsFile, std::ios::binary | std::ios::trunc);
        for (std::int64_t i = 0; i < count; ++i) texts << seededText(i) << '\n';
        texts.close();
        if (!texts) {
            std::fprintf(stderr, "seed_history: could not write %s\n", textsFile.c_str());
            return 1;
        }
    }
    std::printf("seeded %lld clips in %s\n", static_cast<long long>(count), data.c_str());
    return 0;
}

} // namespace
} // namespace velmora

int main(int argc, char** argv) {
    std::int64_t count = -1;
    std::filesystem::path root;
    std::filesystem::path texts;
    std::filesystem::path archive;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (i + 1 >= argc) return velmora::usage(("no value after " + option).c_str());
        const std::string value = argv[++i];
        if (option == "--clips") {
            char* end = nullptr;
            count = std::strtoll(value.c_str(), &end, 10);
            if (end == value.c_str() || *end != '\0' || count < 0) return velmora::usage("--clips takes a count");
        } else if (option == "--root") {
            root = value;
        } else if (option == "--texts") {
            texts = value;
        } else if (option == "--archive") {
            archive = value;
        } else {
            return velmora::usage(("unknown option " + option).c_str());
        }
    }
    if (count < 0) return velmora::usage("--clips is needed");
    if (!archive.empty() && (!root.empty() || !texts.empty())) {
        return velmora::usage("--archive goes with --clips alone");
    }
    if (archive.empty() && root.empty()) return velmora::usage("--root or --archive is needed");
    try {
        if (!archive.empty()) return velmora::writeArchive(count, std::filesystem::absolute(archive));
        return velmora::seed(count, std::filesystem::absolute(root), texts);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "seed_history: %s\n", error.what());
        return 1;
    }
}
