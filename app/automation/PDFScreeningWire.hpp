#pragma once

#include "app/automation/PDFReading.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

// The answer of the PDF screening helper on its standard output: one letter
// ('P' pages to recognise, 'U' unreadable, 'S' secret), then for 'P' the
// number of pages and each page's PNG, every count a 4-byte big-endian number.
struct PDFScreeningWire {
    static constexpr std::size_t maxInputBytes = std::size_t{256} << 20;
    static constexpr std::size_t maxPageBytes = std::size_t{96} << 20;

    static std::string encode(const PDFReading& reading);
    // None for anything malformed or over the limits.
    static std::optional<PDFReading> decode(std::string_view answer);
};

} // namespace velmora
