#include "app/popup/views/ImageSavePanel.hpp"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace velmora::ImageSavePanel {

std::optional<std::string> choosePath() {
    QFileDialog dialog(nullptr, QStringLiteral("Save Image"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)"),
                                 QStringLiteral("TIFF image (*.tif *.tiff)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
    dialog.setDirectory(folder);
    dialog.selectFile(QStringLiteral("Clipboard image"));
    // The suffix follows the chosen type.
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog, filters](const QString& filter) {
        if (filter == filters.at(1)) dialog.setDefaultSuffix(QStringLiteral("jpg"));
        else if (filter == filters.at(2)) dialog.setDefaultSuffix(QStringLiteral("tiff"));
        else dialog.setDefaultSuffix(QStringLiteral("png"));
    });
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return chosen.front().toStdString();
}

} // namespace velmora::ImageSavePanel
