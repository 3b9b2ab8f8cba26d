#pragma once

#include "app/history/transfer/HistoryTransfer.hpp"
#include "platform/runtime/CancellationToken.hpp"
#include "platform/runtime/Task.hpp"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace velmora {

class EncryptionManager;
class Executor;
class HistoryParts;
class SecurityManager;
class UserDefaults;

// The settings window's services that are not views (its sheets are opened in
// views/StorageSheetOpeners): the History & Storage pane's export of the history to a file, with
// the device owner's fresh check before it, and its import of such a file, each run straight over
// the history's exporter or importer. Lives on the main executor.
class SettingsParts {
public:
    // Everything here outlives the parts; the history, the encryption and the security manager
    // are asked for when an export or an import begins.
    struct Inputs {
        Executor* main = nullptr;
        Executor* background = nullptr;
        UserDefaults* settings = nullptr;
        std::function<HistoryParts&()> history;
        std::function<EncryptionManager&()> encryptionManager;
        std::function<std::shared_ptr<SecurityManager>()> securityManager;
    };
    static std::unique_ptr<SettingsParts> build(Inputs inputs);
    ~SettingsParts();
    SettingsParts(const SettingsParts&) = delete;
    SettingsParts& operator=(const SettingsParts&) = delete;

    // The device owner's fresh authentication for exporting the history.
    Task<bool> authorizeHistoryExport();
    // Writes the history to `destination`, sealed with `password` when there is one.
    Task<HistoryExportSummary> exportHistory(std::filesystem::path destination, std::optional<std::string> password,
                                             HistoryTransferProgress progress, CancellationToken cancellation);
    // Reads an exported file back into the history.
    Task<HistoryImportSummary> importHistory(std::filesystem::path file, std::optional<std::string> password,
                                             HistoryTransferProgress progress, CancellationToken cancellation);

private:
    explicit SettingsParts(Inputs inputs);

    Inputs inputs_;
};

} // namespace velmora
