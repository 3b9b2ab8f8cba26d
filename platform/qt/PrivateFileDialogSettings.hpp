#pragma once

#include <QObject>

#include <filesystem>

class QEvent;

namespace velmora {

// Qt's file dialog keeps its recent folders and last folder in Qt's own settings file of this user
// (QtProject.conf in the configuration folder), which it would create readable by everyone. Those
// folders tell where the user keeps exports, recovery kits and saved clips, so the file is kept the
// user's alone (0600): it is made so before a dialog shows, and again once the dialog, which writes
// the file as it closes, is gone. Qt rewrites an existing settings file with its permissions kept.
// Only this file is touched: what the user saves through a dialog keeps its usual mode.
class PrivateFileDialogSettings : public QObject {
    Q_OBJECT
public:
    // The file Qt's file dialog reads and writes.
    static std::filesystem::path settingsFile();
    // Creates the file empty with mode 0600 when it is missing and takes away every permission of
    // the group and others when it has them. Returns whether the file is now private; a failure is logged.
    static bool makePrivate(const std::filesystem::path& file);

    // Watches every file dialog of the application from the moment this is constructed; at debug
    // level it also says when a dialog's name field takes the keyboard ("File dialog takes a name: <title>").
    explicit PrivateFileDialogSettings(QObject* application);
    ~PrivateFileDialogSettings() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

} // namespace velmora
