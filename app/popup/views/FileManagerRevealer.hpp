#pragma once

#include <QStringList>

#include <string>
#include <functional>
#include <vector>

namespace velmora {

// Shows files in the desktop's file manager through the session bus
// (org.freedesktop.FileManager1.ShowItems). Nothing is ever opened or run:
// when no file manager answers, the failure is logged and nothing is shown.
class FileManagerRevealer {
public:
    static constexpr const char* service = "org.freedesktop.FileManager1";
    static constexpr const char* objectPath = "/org/freedesktop/FileManager1";

    // Asks without waiting; false when there was nothing to show or no session bus.
    static bool reveal(const std::vector<std::string>& paths);
    // The same, and `done(shown)` on the main thread once the file manager has answered: false
    // when there was nothing to show, no session bus, or no file manager took the request.
    static void reveal(const std::vector<std::string>& paths, std::function<void(bool shown)> done);
    // The file URIs sent for these paths: absolute paths only, percent-encoded.
    static QStringList fileURIs(const std::vector<std::string>& paths);
};

} // namespace velmora
