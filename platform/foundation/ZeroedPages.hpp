#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora {

// A large table of zeroed 32-bit numbers whose pages the kernel hands out
// only when first written: a sparse table of millions of slots then takes
// only the pages its used slots lie in. A vector of the same size writes
// every zero and keeps every page.
class ZeroedPages {
public:
    ZeroedPages() = default;
    // Throws std::bad_alloc when the pages cannot be mapped.
    explicit ZeroedPages(std::size_t count);
    ~ZeroedPages();
    ZeroedPages(ZeroedPages&& other) noexcept;
    ZeroedPages& operator=(ZeroedPages&& other) noexcept;
    ZeroedPages(const ZeroedPages&) = delete;
    ZeroedPages& operator=(const ZeroedPages&) = delete;

    std::uint32_t& operator[](std::size_t at) { return slots_[at]; }
    std::uint32_t operator[](std::size_t at) const { return slots_[at]; }
    std::size_t size() const { return count_; }

private:
    void release() noexcept;

    std::uint32_t* slots_ = nullptr;
    std::size_t count_ = 0;
};

} // namespace velmora
