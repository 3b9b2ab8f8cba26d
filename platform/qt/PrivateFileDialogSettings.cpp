/*
 * Keeps the settings file of Qt's file dialog closed to group and others. An event filter on the
 * application sees a file dialog being shown, tightens the file's mode then, and has it tightened
 * again once the dialog is destroyed. The same filter logs when a dialog's name field first gets
 * the keyboard.
 */
#include "platform/qt/PrivateFileDialogSettings.hpp"

#include "platform/foundation/Logger.hpp"

#include <QEvent>
#include <QFileDialog>
#include <QLineEdit>
#include <QSettings>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace velmora {

namespace {

const Logger& fileDialogSettingsLogger() {
    static const Logger instance("PrivateFileDialogSettings");
    return instance;
}

// Both marks are dynamic properties set on the dialog, so what is noted about one dialog goes away
// with it.
constexpr const char* watchedMark = "velmoraPrivateSettingsWatched";
constexpr const char* nameFieldSaidMark = "velmoraNameFieldSaid";

void tightenSettingsFile() { PrivateFileDialogSettings::makePrivate(PrivateFileDialogSettings::settingsFile()); }

} // namespace

std::filesystem::path PrivateFileDialogSettings::settingsFile() {
    // The same scope and organisation as the dialog's own settings.
    const QSettings settings(QSettings::UserScope, QStringLiteral("QtProject"));
    return std::filesystem::path(settings.fileName().toStdString());
}

bool PrivateFileDialogSettings::makePrivate(const std::filesystem::path& file) {
    // O_CREAT with 0600 makes a missing file private from the start, before the dialog writes to
    // it; the mode does not touch a file that exists. The check and the change below go through
    // this descriptor, so they concern the same file.
    const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) {
        fileDialogSettingsLogger().error("The file dialog's settings file could not be opened to keep it private: {}",
                                         {pub(std::string(std::strerror(errno)))});
        return false;
    }
    struct stat st {};
    bool isPrivate = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // Only bits of group and others call for a change: 0644 & 077 is 044, so the mode becomes
    // 0600, while 0600 is left alone.
    if (isPrivate && (st.st_mode & 077) != 0) isPrivate = ::fchmod(fd, st.st_mode & 0700) == 0;
    // Taken before close(), which may overwrite errno.
    const int error = errno;
    ::close(fd);
    if (!isPrivate) {
        fileDialogSettingsLogger().error("The file dialog's settings file could not be made private: {}",
                                         {pub(std::string(std::strerror(error)))});
    }
    return isPrivate;
}

PrivateFileDialogSettings::PrivateFileDialogSettings(QObject* application) : QObject(application) {
    application->installEventFilter(this);
}

PrivateFileDialogSettings::~PrivateFileDialogSettings() = default;

bool PrivateFileDialogSettings::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        // A dialog hidden and shown again gets another Show; the mark keeps it from being
        // connected twice.
        if (auto* dialog = qobject_cast<QFileDialog*>(watched); dialog && !dialog->property(watchedMark).toBool()) {
            dialog->setProperty(watchedMark, true);
            tightenSettingsFile();
            // The dialog writes its settings in its destructor, before this signal.
            connect(dialog, &QObject::destroyed, &tightenSettingsFile);
        }
    } else if (event->type() == QEvent::FocusIn) {
        // Said once, when the name field of a dialog first has the keyboard, so that whatever drives the
        // dialog by keys knows they will land there.
        auto* field = qobject_cast<QLineEdit*>(watched);
        if (field && field->objectName() == QStringLiteral("fileNameEdit")) {
            auto* dialog = qobject_cast<QFileDialog*>(field->window());
            if (dialog && !dialog->property(nameFieldSaidMark).toBool()) {
                dialog->setProperty(nameFieldSaidMark, true);
                fileDialogSettingsLogger().debug("File dialog takes a name: {}",
                                                 {pub(dialog->windowTitle().toStdString())});
            }
        }
    }
    // Nothing is held back: the base filter returns false, so the event goes on to its object.
    return QObject::eventFilter(watched, event);
}

} // namespace velmora
