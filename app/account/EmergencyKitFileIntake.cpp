#include "app/account/EmergencyKitFileIntake.hpp"

#include <fstream>
#include <string_view>
#include <system_error>

namespace velmora {

bool EmergencyKitFileIntake::looksLikeKit(std::string_view head) {
    // A PDF may carry a few bytes of junk before its header; readers look within the first 1024.
    const std::string_view window = head.substr(0, 1024);
    if (window.find("%PDF-") != std::string_view::npos) return true;
    if (head.empty()) return false;
    for (const unsigned char c : head) {
        if (c == '\t' || c == '\n' || c == '\r' || c == '\f') continue;
        if (c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

EmergencyKitFileIntake::Result EmergencyKitFileIntake::read(const std::filesystem::path& file) {
    std::error_code error;
    const auto status = std::filesystem::status(file, error);
    if (error) return {};
    if (!std::filesystem::is_regular_file(status)) return {std::nullopt, std::string(notAKitText)};
    const auto size = std::filesystem::file_size(file, error);
    if (error) return {};
    if (size > maximumSize) return {std::nullopt, std::string(tooLargeText)};

    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::string bytes;
    bytes.resize(static_cast<std::size_t>(size));
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    // The file may have grown since its size was taken: what lies beyond the cap is not a kit.
    if (in.peek() != std::ifstream::traits_type::eof()) return {std::nullopt, std::string(tooLargeText)};
    if (!looksLikeKit(std::string_view(bytes).substr(0, 4096))) return {std::nullopt, std::string(notAKitText)};
    return {std::move(bytes), std::nullopt};
}

} // namespace velmora
