/*
 * Maps and unmaps the table, with each mapping owned by one object at a time.
 */
#include "platform/foundation/ZeroedPages.hpp"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace velmora {

ZeroedPages::ZeroedPages(std::size_t count) : count_(count) {
    // mmap refuses a length of zero, so an empty table has no mapping and slots_ stays null.
    if (count == 0) return;
    // Without this the byte count could wrap and map fewer slots than count_ claims.
    if (count > SIZE_MAX / sizeof(std::uint32_t)) throw std::bad_alloc();
    void* mapped =
        ::mmap(nullptr, count * sizeof(std::uint32_t), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    slots_ = static_cast<std::uint32_t*>(mapped);
}

ZeroedPages::~ZeroedPages() { release(); }

ZeroedPages::ZeroedPages(ZeroedPages&& other) noexcept
    : slots_(std::exchange(other.slots_, nullptr)), count_(std::exchange(other.count_, 0)) {}

ZeroedPages& ZeroedPages::operator=(ZeroedPages&& other) noexcept {
    if (this != &other) {
        // The old mapping goes first, while count_ still holds its length for munmap.
        release();
        slots_ = std::exchange(other.slots_, nullptr);
        count_ = std::exchange(other.count_, 0);
    }
    return *this;
}

void ZeroedPages::release() noexcept {
    if (slots_ != nullptr) ::munmap(slots_, count_ * sizeof(std::uint32_t));
    slots_ = nullptr;
    count_ = 0;
}

} // namespace velmora
