#pragma once

#include <filesystem>
#include <string_view>

namespace velmora {

// A logger that writes nothing: debug texts handed to it are dropped. Its one
// effect is that its first use removes a stale "Velmora_debug.log" that older
// builds left in the home folder.
class FileLogger {
public:
    static FileLogger& shared();

    // Accepts a debug text and discards it.
    void log(std::string_view) const {}

    // Removes "Velmora_debug.log" from `folder`; true when a file was there and
    // is gone afterwards. A failure to remove is not reported.
    static bool removeStaleDebugLog(const std::filesystem::path& folder);

private:
    FileLogger();
};

} // namespace velmora
