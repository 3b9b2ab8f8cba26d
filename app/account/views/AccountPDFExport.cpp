#include "app/account/views/AccountPDFExport.hpp"

#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace velmora {
namespace {

// A US Letter page at 300 dots per inch along its longer side.
constexpr int accountPrintPixels = 3300;

} // namespace

std::optional<AccountPrintPage> AccountPrintPage::fromPDF(const std::optional<Bytes>& pdf) {
    if (!pdf || pdf->empty()) return std::nullopt;
    QImage page = QtThumbnailRenderer::renderPDF(*pdf, accountPrintPixels, accountPrintPixels);
    if (page.isNull()) return std::nullopt;
    return AccountPrintPage(std::move(page));
}

bool AccountPrintPage::printOn(QPagedPaintDevice& device) const {
    QPainter painter;
    if (!painter.begin(&device)) return false;
    const QRect area(0, 0, device.width(), device.height());
    const QSize fitted = image_.size().scaled(area.size(), Qt::KeepAspectRatio);
    const QRect target(area.x() + (area.width() - fitted.width()) / 2, area.y() + (area.height() - fitted.height()) / 2,
                       fitted.width(), fitted.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
    painter.drawImage(target, image_);
    return painter.end();
}

std::optional<std::filesystem::path> AccountPDFExport::chooseDestination(QWidget* parent, const QString& title,
                                                                         const QString& message,
                                                                         const QString& suggestedFileName) {
    QFileDialog dialog(parent, title);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    FileDialogStartFolder::apply(dialog);
    dialog.selectFile(suggestedFileName);
    // Qt's own dialog, so the explanation can stand above the fields on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        auto* note = new QLabel(message, &dialog);
        note->setWordWrap(true);
        note->setTextFormat(Qt::PlainText);
        note->setObjectName("account.save-dialog.message");
        const int row = grid->rowCount();
        grid->addWidget(note, row, 0, 1, grid->columnCount());
    }
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty() || chosen.front().isEmpty()) return std::nullopt;
    return std::filesystem::path(chosen.front().toStdString());
}

QPointer<QPrintDialog> AccountPDFExport::runPrintDialog(QWidget* window, AccountPrintPage page,
                                                        std::function<void(bool printed)> done) {
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    auto finished = std::make_shared<bool>(false);
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [printer, page = std::move(page), done = std::move(done), finished](int result) {
                         if (*finished) return;
                         *finished = true;
                         const bool printed = result == QDialog::Accepted && page.printOn(*printer);
                         if (done) done(printed);
                     });
    dialog->open();
    return dialog;
}

QPointer<QMessageBox> AccountPDFExport::showAlert(QWidget* owner, QPointer<QMessageBox> previous, const QString& title,
                                                  std::optional<std::string>& message, std::string_view text) {
    if (previous) previous->close();
    message = std::string(text);
    auto* alert = new QMessageBox(QMessageBox::Warning, title,
                                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                  QMessageBox::NoButton, owner);
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    QObject::connect(alert, &QMessageBox::finished, owner, [&message] { message.reset(); });
    alert->open();
    return alert;
}

} // namespace velmora
