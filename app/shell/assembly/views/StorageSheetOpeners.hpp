#pragma once

#include <functional>
#include <string>

class QWidget;

namespace velmora {

class AppDependencies;

// The sheets of the History & Storage pane, built fresh for each opening over the pane from the
// application's services, each closing and freeing itself.
struct StorageSheetOpeners {
    std::function<void(QWidget*)> openRecentlyDeleted;
    std::function<void(QWidget*)> openOversizedReview;
    std::function<void(QWidget*)> openExport;
    std::function<void(QWidget*)> openImport;

    // `announce` speaks a text to assistive technology (the shell's announcement).
    static StorageSheetOpeners make(AppDependencies& dependencies,
                                    std::function<void(const std::string& text, int priority)> announce);
};

} // namespace velmora
