// The memory the X clipboard's owner holds while other programs read its content, counted by an
// allocator that keeps the bytes live on the heap and their high-water mark (this program's own
// operator new).
#include "platform/qt/X11ClipboardPasteboard.hpp"
#include "tests/support/X11ChunkedReader.hpp"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace {

std::atomic<std::size_t> ownerLiveBytes{0};
std::atomic<std::size_t> ownerPeakBytes{0};

void* ownerAllocate(std::size_t bytes) noexcept {
    void* block = std::malloc(bytes == 0 ? 1 : bytes);
    if (block == nullptr) return nullptr;
    const std::size_t size = malloc_usable_size(block);
    const std::size_t live = ownerLiveBytes.fetch_add(size) + size;
    std::size_t peak = ownerPeakBytes.load();
    while (live > peak && !ownerPeakBytes.compare_exchange_weak(peak, live)) {
    }
    return block;
}

void ownerRelease(void* block) noexcept {
    if (block == nullptr) return;
    ownerLiveBytes.fetch_sub(malloc_usable_size(block));
    std::free(block);
}

} // namespace

void* operator new(std::size_t bytes) {
    void* block = ownerAllocate(bytes);
    if (block == nullptr) throw std::bad_alloc();
    return block;
}
void* operator new[](std::size_t bytes) { return operator new(bytes); }
void* operator new(std::size_t bytes, const std::nothrow_t&) noexcept { return ownerAllocate(bytes); }
void* operator new[](std::size_t bytes, const std::nothrow_t&) noexcept { return ownerAllocate(bytes); }
void operator delete(void* block) noexcept { ownerRelease(block); }
void operator delete[](void* block) noexcept { ownerRelease(block); }
void operator delete(void* block, std::size_t) noexcept { ownerRelease(block); }
void operator delete[](void* block, std::size_t) noexcept { ownerRelease(block); }

namespace velmora {
namespace {

constexpr std::size_t ownerMiB = 1024 * 1024;

double inMiB(std::size_t bytes) { return static_cast<double>(bytes) / ownerMiB; }

// The live bytes' high-water mark over `work`, above what was live before it.
template <typename Work>
std::size_t peakOver(Work work) {
    const std::size_t before = ownerLiveBytes.load();
    ownerPeakBytes.store(before);
    work();
    const std::size_t peak = ownerPeakBytes.load();
    return peak > before ? peak - before : 0;
}

// A large content we own is held once: three programs taking it in chunks at the same time, and our
// own looks at its types, add no copy of it, and it goes once another content replaces it, even
// with their answers half-way.
TEST(X11ClipboardOwnerMemoryTest, OurContentIsHeldOnceHoweverManyProgramsReadItAndGoesWhenReplaced) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "needs an X display (run through scripts/with-session)";
    X11ClipboardPasteboard pasteboard;
    constexpr std::size_t size = 16 * ownerMiB;
    {
        std::vector<PasteboardFlavor> flavors{{"image/png", Bytes(size, 0x5A)},
                                              {"text/plain;charset=utf-8", Bytes{'p', 'n', 'g'}}};
        pasteboard.write(flavors);
    }
    const std::size_t held = ownerLiveBytes.load();

    std::vector<std::unique_ptr<testing::X11ChunkedReader>> readers;
    for (int i = 0; i < 3; ++i) {
        readers.push_back(std::make_unique<testing::X11ChunkedReader>());
        ASSERT_TRUE(readers.back()->ask("image/png"));
    }
    for (auto& reader : readers) reader->takeAtLeast(size / 4);
    // What the readers took in is theirs, in this same program: only the rest is the owner's.
    const auto readersHold = [&readers] {
        std::size_t bytes = 0;
        for (const auto& reader : readers) bytes += reader->received().capacity();
        return bytes;
    };
    const std::size_t reading = ownerLiveBytes.load() - std::min(ownerLiveBytes.load(), held + readersHold());
    EXPECT_LT(reading, size / 2) << "three readers half-way through the answer made the owner hold " << inMiB(reading)
                                 << " MiB more";

    const auto looking = peakOver([&] {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pasteboard.types().size(), 2U);
    });
    EXPECT_LT(looking, ownerMiB) << "looking at the types held " << inMiB(looking) << " MiB more";

    pasteboard.write({{"text/plain;charset=utf-8", Bytes{'n', 'e', 'x', 't'}}});
    const std::size_t after = ownerLiveBytes.load() - std::min(ownerLiveBytes.load(), readersHold());
    EXPECT_LT(after + size / 2, held) << "once replaced, the owner holds " << inMiB(after) << " MiB, against "
                                      << inMiB(held) << " MiB with the content";
}

} // namespace
} // namespace velmora
