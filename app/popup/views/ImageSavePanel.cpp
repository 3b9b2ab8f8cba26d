#include "app/popup/views/ImageSavePanel.hpp"

#include "platform/qt/FileDialogStartFolder.hpp"

#include <QApplication>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QSplitter>
#include <QStandardPaths>
#include <QTreeView>

namespace velmora::ImageSavePanel {

namespace {

// The detail columns (size, type, date) take the width their contents ask for; the name takes the rest.
void fitFileColumns(QFileDialog& dialog) {
    auto* list = dialog.findChild<QTreeView*>();
    if (list == nullptr || list->model() == nullptr) return;
    for (int column = 1; column < list->model()->columnCount(list->rootIndex()); ++column) {
        list->resizeColumnToContents(column);
    }
}

} // namespace

std::optional<std::string> choosePath() {
    // Owned by the window it is opened from (the popup, which stays above other windows), so it
    // stands in front of that window instead of behind it.
    QWidget* owner = QApplication::activeModalWidget();
    if (owner == nullptr) owner = QApplication::activeWindow();
    QFileDialog dialog(owner, QStringLiteral("Save Image"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("JPEG image (*.jpg *.jpeg)"),
                                 QStringLiteral("TIFF image (*.tif *.tiff)")};
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    FileDialogStartFolder::apply(
        dialog,
        std::filesystem::path(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation).toStdString()));
    dialog.selectFile(QStringLiteral("Clipboard image"));
    // Room for the places and every column of the file list, none of them cut short.
    dialog.resize(900, 540);
    if (auto* splitter = dialog.findChild<QSplitter*>()) splitter->setSizes({200, 700});
    QObject::connect(&dialog, &QFileDialog::directoryEntered, &dialog, [&dialog] { fitFileColumns(dialog); });
    if (auto* files = dialog.findChild<QFileSystemModel*>()) {
        QObject::connect(files, &QFileSystemModel::directoryLoaded, &dialog, [&dialog] { fitFileColumns(dialog); });
    }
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
