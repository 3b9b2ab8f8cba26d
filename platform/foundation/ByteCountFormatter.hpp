#pragma once

#include <cstdint>
#include <string>

namespace velmora {

// Byte counts for people, in the style used for file sizes: decimal units
// (1 KB = 1000 bytes), "Zero KB" for nothing, whole bytes and kilobytes, one
// fraction digit for megabytes and two from gigabytes up, trailing zeros dropped:
// "1 byte", "12 bytes", "1 KB", "1.5 MB", "2.35 GB".
class ByteCountFormatter {
public:
    static std::string format(std::int64_t byteCount);
    // The same, but nothing is counted with digits: "0 bytes".
    static std::string formatFileSize(std::int64_t byteCount);
};

} // namespace velmora
