/*
 * Shows files in one previewer that is made on first use and kept, and removes the temporary files
 * registered for previews. Esc, lock signals and lockdowns all post closeQuickLook to the main
 * executor, which dismisses the window and then runs the clean-up that a repeating timer also
 * runs. Posted work and the timer hold a weak reference to a shared alive flag and check it before
 * touching the manager, because they may still be queued when it is destroyed.
 */
#include "app/popup/QuickLookManager.hpp"

#include "app/crypto/LockBoundarySource.hpp"
#include "app/security/threats/SecurityLockdownRoad.hpp"
#include "platform/runtime/Executor.hpp"

#include <system_error>

namespace velmora {

namespace {

// A file that is already gone counts as removed: std::filesystem::remove reports that through its
// return value, not through the error code, and only the error code is read here.
bool removeQuickLookFileFromDisk(const std::filesystem::path& file, std::string& error) {
    std::error_code code;
    std::filesystem::remove(file, code);
    if (!code) return true;
    error = code.message();
    return false;
}

// The path with "." and ".." resolved, without asking the file system.
std::filesystem::path quickLookLexicalPath(const std::filesystem::path& path) {
    return path.lexically_normal();
}

} // namespace

QuickLookManager::QuickLookManager(Dependencies d)
    : main_(d.main),
      lockdown_(d.lockdown),
      lockBoundaries_(d.lockBoundaries),
      makePreviewer_(std::move(d.makePreviewer)),
      scratchContainer_(quickLookLexicalPath(d.scratchContainer)),
      removeFile_(std::move(d.removeFile)) {
    if (!removeFile_) removeFile_ = removeQuickLookFileFromDisk;
    if (lockBoundaries_ == nullptr) {
        logger_.notice("No session lock signals here: only a security lockdown closes the previewer");
    }
    if (lockdown_ == nullptr) logger_.error("No security lockdowns reach the previewer: a lockdown leaves it open");
    scheduleCleanup();
    installSecurityBoundaryObservers();
}

// The flag drops first, so a close already posted to the main executor finds it false, or finds
// the weak reference expired, and leaves the members alone. Cancelling the timer and dropping the
// tokens then stops new work from being queued.
QuickLookManager::~QuickLookManager() {
    *alive_ = false;
    cleanupTimer_.cancel();
    stopSecurityBoundaryObservers();
}

void QuickLookManager::showQuickLookPanel(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    std::vector<std::filesystem::path> files(paths.begin(), paths.end());
    currentFiles_ = files;
    // The window is made once and reused. When making it fails the pointer stays null, so the next
    // show tries again.
    if (!previewPanel_) {
        if (makePreviewer_) {
            // Esc closes in a later turn, after the key event is done with the window.
            const std::weak_ptr<bool> alive = alive_;
            previewPanel_ = makePreviewer_([this, alive] {
                main_.post([this, alive] {
                    const auto held = alive.lock();
                    if (held && *held) closeQuickLook();
                });
            });
        }
        if (!previewPanel_) {
            logger_.error("Failed to create Quick Look panel");
            return;
        }
    }
    if (previewPanel_->isShowing()) {
        previewPanel_->reload(files);
    } else {
        previewPanel_->present(files);
    }
    logger_.info("Showing Quick Look panel for {} file(s)", {pub(files.size())});
}

// Also runs when no previewer was ever made, since registered files must still go. The window is
// dismissed before its files are deleted. A lock signal can arrive while nothing is showing, so a
// previewer must accept dismiss while hidden.
void QuickLookManager::closeQuickLook() {
    if (previewPanel_) previewPanel_->dismiss();
    currentFiles_.clear();
    cleanupTemporaryFiles();
}

void QuickLookManager::installSecurityBoundaryObservers() {
    // Old tokens go before the listener is replaced below: the lockdown connection refers to that
    // listener object, so it must not outlive it. The clearing also keeps a second install from
    // closing the previewer twice per signal.
    stopSecurityBoundaryObservers();
    const std::weak_ptr<bool> alive = alive_;
    // Everything closes on the main executor, whatever thread the signal came on.
    auto closeOnMain = [this, alive] {
        main_.post([this, alive] {
            const auto held = alive.lock();
            if (held && *held) closeQuickLook();
        });
    };
    if (lockBoundaries_ != nullptr) {
        securityBoundaryObservers_.push_back(lockBoundaries_->observe([closeOnMain](LockBoundaryEvent event) {
            if (isLockBoundary(event)) closeOnMain();
        }));
    }
    if (lockdown_ != nullptr) {
        lockdownListener_ = std::make_unique<SecurityLockdownCallback>([closeOnMain](const std::string&) { closeOnMain(); });
        securityBoundaryObservers_.push_back(lockdown_->connect(*lockdownListener_));
    }
}

void QuickLookManager::stopSecurityBoundaryObservers() { securityBoundaryObservers_.clear(); }

bool QuickLookManager::registerTemporaryFile(const std::filesystem::path& file) {
    // Normalised before the test so that ".." cannot slip past it. With the container /s,
    // /s/quicklook-1/a.txt is accepted, while /s/quicklook-1/../../x/a.txt becomes /x/a.txt and is
    // refused. The normalised path is also the one stored, so clean-up works on what was tested.
    const std::filesystem::path normal = quickLookLexicalPath(file);
    const bool inOwnScope = !scratchContainer_.empty() && normal.has_filename() &&
                            normal.parent_path().parent_path() == scratchContainer_ &&
                            normal.parent_path().filename().string().rfind(std::string(quickLookScopePurpose) + "-", 0) ==
                                0;
    if (!inOwnScope) {
        logger_.error("Refused to register a temporary file outside the preview scratch folders: {}", {priv(file.string())});
        return false;
    }
    temporaryFiles_.push_back(normal);
    return true;
}

void QuickLookManager::cleanupTemporaryFiles() {
    // Failures are gathered in a separate list because the loop is still walking temporaryFiles_.
    // If one of three files fails, the list afterwards holds just that one.
    std::vector<std::filesystem::path> failed;
    for (const std::filesystem::path& file : temporaryFiles_) removeTemporaryFile(file, failed);
    temporaryFiles_ = std::move(failed);
    if (temporaryFiles_.empty()) {
        logger_.info("Cleaned up all temporary files");
    } else {
        logger_.error("Cleaned up temporary files; {} could not be removed and will be tried again",
                      {pub(temporaryFiles_.size())});
    }
}

void QuickLookManager::removeTemporaryFile(const std::filesystem::path& file,
                                           std::vector<std::filesystem::path>& failed) {
    std::error_code code;
    // Looks at the entry itself without following a link, so a dangling link still counts as
    // present and is removed. A file that is already missing skips the removal, and its folder is
    // tried straight away.
    const auto status = std::filesystem::symlink_status(file, code);
    if (!code && status.type() != std::filesystem::file_type::not_found) {
        std::string error;
        if (!removeFile_(file, error)) {
            logger_.error("Failed to delete temporary file {}: {}", {priv(file.string()), priv(error)});
            failed.push_back(file);
            return;
        }
    }
    // The file's own scope folder goes with it; a folder that still holds something stays.
    std::filesystem::remove(file.parent_path(), code);
    logger_.debug("Deleted temporary file: {}", {priv(file.string())});
}

void QuickLookManager::scheduleCleanup() {
    const std::weak_ptr<bool> alive = alive_;
    // Each pass arms the next one after its own clean-up, so passes do not overlap. Keeping the
    // handle in the member lets the destructor cancel whichever pass is pending.
    cleanupTimer_ = main_.postAfter(cleanupInterval, [this, alive] {
        const auto held = alive.lock();
        if (!held || !*held) return;
        cleanupTemporaryFiles();
        scheduleCleanup();
    });
}

} // namespace velmora
