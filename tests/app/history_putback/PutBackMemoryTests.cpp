// The memory a picture's put-back holds while its payload is read, counted by an allocator that
// keeps the high-water mark of the bytes live on the heap (this program's own operator new).
#include "tests/app/history_operations/OperationsFixture.hpp"

#include "platform/crypto/Random.hpp"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <new>

namespace {

std::atomic<std::size_t> putBackLiveBytes{0};
std::atomic<std::size_t> putBackPeakBytes{0};

void* putBackAllocate(std::size_t bytes) noexcept {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    const std::size_t live = putBackLiveBytes.fetch_add(malloc_usable_size(block)) + malloc_usable_size(block);
    std::size_t peak = putBackPeakBytes.load();
    while (live > peak && !putBackPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void putBackRelease(void* block) noexcept {
    if (block == nullptr) return;
    putBackLiveBytes.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t bytes) {
    void* block = putBackAllocate(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return putBackAllocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return putBackAllocate(bytes); }
void operator delete(void* block) noexcept { putBackRelease(block); }
void operator delete[](void* block) noexcept { putBackRelease(block); }
void operator delete(void* block, std::size_t) noexcept { putBackRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { putBackRelease(block); }

namespace velmora {
namespace {

using testing::OperationsFixture;

class PutBackMemoryTest : public OperationsFixture {};

constexpr double putBackMiB = 1024.0 * 1024.0;

// A large picture chosen back is read from its record holding the picture and small buffers
// only: never the file's text, the ciphertext or the plaintext beside it. The bytes a program then
// gets are the picture's own.
TEST_F(PutBackMemoryTest, APictureReadBackHoldsLittleMoreThanThePicture) {
    Bytes picture = {'I', 'M', 'G'};
    const Bytes noise = Random::bytes(8 * 1024 * 1024);
    picture.insert(picture.end(), noise.begin(), noise.end());
    ClipboardData data;
    data.contentTypes.insert(ClipboardContentType::image);
    data.image = picture;
    data.imageFormatRaw = "png";
    storeData("picture", data);
    data = {};
    VelmoraItem item = testing::clip("picture", 10);
    item.contentTypes = {ClipboardContentType::image};
    item.content.clear();
    manager->insertIntoHistory(item);
    runAll();

    auto restore = spawn(main, parts->copyBack().restoreToClipboard(item));
    for (std::size_t ran = 1; ran != 0;)
        ran = main.runUntilIdle() + writeQueue.runUntilIdle() + storeQueue.runUntilIdle();
    ASSERT_TRUE(restore.isDone());
    ASSERT_TRUE(restore.result());

    // The read, alone on the background executor.
    const std::size_t start = putBackLiveBytes.load();
    putBackPeakBytes.store(start);
    background.runUntilIdle();
    const double heldMiB = static_cast<double>(putBackPeakBytes.load() - start) / putBackMiB;
    const double pictureMiB = static_cast<double>(picture.size()) / putBackMiB;
    EXPECT_LE(heldMiB, pictureMiB * 1.125 + 4)
        << "the read held " << heldMiB << " MiB for a picture of " << pictureMiB << " MiB";

    runAll();
    EXPECT_EQ(pasteboard.data("image/png"), std::optional<Bytes>(picture));
    EXPECT_FALSE(parts->copyBack().lastPayloadReadFailure().has_value());
}

// A large picture whose record does not open or is gone fails its put-back as a small one does:
// the offer is taken back, the user is told why, and nothing read from the record is served.
TEST_F(PutBackMemoryTest, ALargePictureThatDoesNotReadIsTakenBackWithItsReason) {
    struct Case {
        std::string id;
        std::function<void(const std::filesystem::path&)> damage;
        std::string reason;
    };
    const auto flipInCiphertext = [](const std::filesystem::path& file) {
        std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(stream)), {});
        const std::size_t at = text.find("\"ciphertext\":\"") + 5000;
        text[at] = text[at] == 'A' ? 'B' : 'A';
        stream.seekp(0);
        stream.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    const std::vector<Case> cases = {
        {"altered", flipInCiphertext, ClipboardCopyBack::payloadUnreadableReason},
        {"gone", [](const std::filesystem::path& file) { std::filesystem::remove(file); },
         ClipboardCopyBack::payloadMissingReason},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        ClipboardData data;
        data.contentTypes.insert(ClipboardContentType::image);
        data.image = Bytes{'I', 'M', 'G'};
        const Bytes noise = Random::bytes(3 * 1024 * 1024);
        data.image->insert(data.image->end(), noise.begin(), noise.end());
        data.imageFormatRaw = "png";
        storeData(c.id, data);
        c.damage(storage.payloadFileOf(c.id));
        VelmoraItem item = testing::clip(c.id, 10);
        item.contentTypes = {ClipboardContentType::image};
        item.content.clear();
        manager->insertIntoHistory(item);
        runAll();
        copyOutcomes.restoresUnread.clear();

        auto restore = spawn(main, parts->copyBack().restoreToClipboard(item));
        runAll();
        ASSERT_TRUE(restore.isDone());
        EXPECT_EQ(pasteboard.data("image/png"), std::nullopt);
        EXPECT_EQ(parts->copyBack().lastPayloadReadFailure(), std::optional<std::string>(c.reason));
        EXPECT_EQ(copyOutcomes.restoresUnread, (std::vector<std::string>{c.reason}));
    }
}

} // namespace
} // namespace velmora
