#pragma once

#include "platform/foundation/Logger.hpp"
#include "platform/foundation/ObservationToken.hpp"
#include "platform/runtime/TimerHandle.hpp"

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velmora {

class Executor;
class LockBoundarySource;
class SecurityLockdownCallback;
class SecurityLockdownRoad;

// The window that previews the files behind a file clip, as the manager drives it.
class QuickLookPreviewer {
public:
    virtual ~QuickLookPreviewer() = default;
    virtual bool isShowing() const = 0;
    // Shows the files, raised and taking the keyboard.
    virtual void present(const std::vector<std::filesystem::path>& files) = 0;
    // Replaces the files of the visible window in place.
    virtual void reload(const std::vector<std::filesystem::path>& files) = 0;
    virtual void dismiss() = 0;
};

// Shows the files of a clip in the previewer and makes sure nothing a preview
// leaves behind outlives the moment: the previewer closes when the screen
// locks, the computer sleeps, the screensaver starts, the session is switched
// away or the security services declare a lockdown, and the temporary files
// registered with it are removed then, when the previewer closes, and every
// ten minutes. One instance lives for the whole process, owned by the shell.
//
// Temporary files live in folders of their own inside the private scratch
// container; a file that could not be removed stays registered and is tried
// again at the next clean-up.
class QuickLookManager {
public:
    static constexpr std::chrono::seconds cleanupInterval{600};
    static constexpr const char* quickLookScopePurpose = "quicklook";

    struct Dependencies {
        explicit Dependencies(Executor& mainExecutor) : main(mainExecutor) {}

        Executor& main;
        // Security lockdowns, which close the previewer; none: only the lock signals do (said in the log).
        SecurityLockdownRoad* lockdown = nullptr;
        // Lock, sleep, screensaver and session signals; none: only lockdowns close the previewer.
        LockBoundarySource* lockBoundaries = nullptr;
        // Makes the previewer window on the first show, given what its Esc key calls;
        // none: nothing can be previewed.
        using PreviewerFactory = std::function<std::unique_ptr<QuickLookPreviewer>(std::function<void()> escape)>;
        PreviewerFactory makePreviewer;
        // The private scratch container temporary files must live in.
        std::filesystem::path scratchContainer;
        // Removes one file; false with `error` set when it could not. The file system's own when none.
        std::function<bool(const std::filesystem::path& file, std::string& error)> removeFile;
    };

    explicit QuickLookManager(Dependencies dependencies);
    ~QuickLookManager();
    QuickLookManager(const QuickLookManager&) = delete;
    QuickLookManager& operator=(const QuickLookManager&) = delete;

    // Shows these files (an empty list shows nothing); a visible previewer takes them in place.
    void showQuickLookPanel(const std::vector<std::string>& paths);
    // Closes the previewer, drops its files and removes the temporary files.
    void closeQuickLook();
    // The files now shown (kept until the next show or security boundary).
    const std::vector<std::filesystem::path>& currentFiles() const { return currentFiles_; }
    // The previewer window once one was made; the shell asks so a click in it keeps the popup.
    QuickLookPreviewer* previewPanel() const { return previewPanel_.get(); }

    // Observes the security boundaries; installing again replaces the earlier set.
    void installSecurityBoundaryObservers();
    void stopSecurityBoundaryObservers();
    std::size_t installedObserverCount() const { return securityBoundaryObservers_.size(); }

    // Registers a preview's temporary file; refused (false) unless it is a file in a
    // folder of its own directly inside the scratch container.
    bool registerTemporaryFile(const std::filesystem::path& file);
    const std::vector<std::filesystem::path>& temporaryFiles() const { return temporaryFiles_; }
    // Removes every registered file and its folder; failures stay registered for the next time.
    void cleanupTemporaryFiles();

private:
    void scheduleCleanup();
    void removeTemporaryFile(const std::filesystem::path& file, std::vector<std::filesystem::path>& failed);

    Executor& main_;
    SecurityLockdownRoad* lockdown_;
    LockBoundarySource* lockBoundaries_;
    Dependencies::PreviewerFactory makePreviewer_;
    std::filesystem::path scratchContainer_;
    std::function<bool(const std::filesystem::path&, std::string&)> removeFile_;
    const Logger logger_{"QuickLook"};

    std::unique_ptr<QuickLookPreviewer> previewPanel_;
    std::vector<std::filesystem::path> currentFiles_;
    std::vector<std::filesystem::path> temporaryFiles_;
    // What a lockdown does here, heard while its token (among the observers) lives.
    std::unique_ptr<SecurityLockdownCallback> lockdownListener_;
    std::vector<ObservationToken> securityBoundaryObservers_;
    TimerHandle cleanupTimer_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    bool noPreviewerLogged_ = false;
};

} // namespace velmora
