/*
 * Renders PDF bytes to an image, paints that image on a paged device, and runs the save, print and
 * alert dialogs around it. For printing, a page from fromPDF is handed to runPrintDialog, which
 * keeps it on the heap and paints it with printOn when the dialog asks. The save dialog blocks
 * until it is answered. The print dialog and the alert come back as guarded pointers that turn
 * null once the dialog is destroyed.
 */
#include "app/account/views/AccountPDFExport.hpp"

#include "app/account/views/PrintDialogLibrary.hpp"
#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/qt/FileDialogStartFolder.hpp"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPagedPaintDevice>
#include <QPainter>

#include <atomic>

namespace velmora {
namespace {

// A US Letter page at 300 dots per inch along its longer side.
constexpr int accountPrintPixels = 3300;

} // namespace

// Missing bytes, empty bytes and a failed rendering all end in nullopt. The constructor is
// private, so a page obtained here starts with a non-null image, which printOn draws without
// checking again.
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
    // The larger scale that still fits both sides wins, and the spare room is split evenly. An
    // image of 2550 by 3300 on an area of 2400 by 3000 becomes 2318 by 3000, placed at x = (2400 -
    // 2318) / 2 = 41 and y = 0.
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
    // A name typed without an extension gets one, so "kit" comes back as "kit.pdf".
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    FileDialogStartFolder::apply(dialog);
    dialog.selectFile(suggestedFileName);
    // Qt's own dialog, so the explanation can stand above the fields on every desktop.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    // If the dialog's layout is not a grid, the cast gives null and the dialog still opens, just
    // without the note.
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

QPointer<QDialog> AccountPDFExport::runPrintDialog(QWidget* window, AccountPrintPage page,
                                                   std::function<void(bool printed)> done) {
    struct PrintRun {
        AccountPrintPage page;
        std::function<void(bool printed)> done;
    };
    PrintDialogLibrary::Job job;
    // The callbacks capture nothing and reach their state through this pointer. It lives on the
    // heap because the dialog may stay open after this function returns; release deletes it, so it
    // has to be the last callback run.
    job.context = new PrintRun{std::move(page), std::move(done)};
    job.print = [](void* context, QPagedPaintDevice& printer) {
        return static_cast<PrintRun*>(context)->page.printOn(printer);
    };
    job.finished = [](void* context, bool printed) {
        auto* run = static_cast<PrintRun*>(context);
        if (run->done) run->done(printed);
    };
    job.release = [](void* context) { delete static_cast<PrintRun*>(context); };
    std::string failure;
    QDialog* dialog = PrintDialogLibrary::beside().open(window, job, failure);
    if (dialog == nullptr) {
        static std::atomic<bool> reported{false};
        // exchange returns the old value, so only the first failure in the process sees false and
        // logs.
        if (!reported.exchange(true)) Logger("AccountPDFExport").error("No print dialog can be opened: {}", {pub(failure)});
    }
    return dialog;
}

QPointer<QMessageBox> AccountPDFExport::showAlert(QWidget* owner, QPointer<QMessageBox> previous, const QString& title,
                                                  std::optional<std::string>& message, std::string_view text) {
    // Closing comes before the assignment below: the old alert's finished handler resets the
    // message, and in the other order it would wipe the new text.
    if (previous) previous->close();
    message = std::string(text);
    auto* alert = new QMessageBox(QMessageBox::Warning, title,
                                  QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())),
                                  QMessageBox::NoButton, owner);
    alert->setTextFormat(Qt::PlainText);
    alert->addButton(QStringLiteral("OK"), QMessageBox::RejectRole);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    alert->setWindowModality(Qt::WindowModal);
    // The handler holds a reference to the caller's optional, which must therefore outlive the
    // alert or the owner, whichever goes first. With the owner as context, the connection ends
    // when the owner is destroyed.
    QObject::connect(alert, &QMessageBox::finished, owner, [&message] { message.reset(); });
    alert->open();
    return alert;
}

} // namespace velmora
