#pragma once

#include "platform/foundation/Bytes.hpp"

#include <QImage>
#include <QPointer>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

class QMessageBox;
class QPagedPaintDevice;
class QDialog;
class QWidget;

namespace velmora {

// The page of one of the key screens' PDFs, drawn for a printer: the finished file's first page,
// rendered by the PDF library, so the paper shows what the saved file holds.
class AccountPrintPage {
public:
    // Nothing when the bytes are missing or no page can be drawn from them.
    static std::optional<AccountPrintPage> fromPDF(const std::optional<Bytes>& pdf);

    const QImage& image() const { return image_; }
    // Draws the page on `device` (a printer, a PDF writer) fitted into its printable area; false
    // when nothing could be painted on it.
    bool printOn(QPagedPaintDevice& device) const;

private:
    explicit AccountPrintPage(QImage image) : image_(std::move(image)) {}
    QImage image_;
};

// Save and print of the key screens' PDFs.
struct AccountPDFExport {
    // Replaces the save dialog: the destination chosen, or nothing when the user cancelled.
    using PerformSavePDF = std::function<std::optional<std::filesystem::path>(const QString& suggestedFileName)>;
    // Replaces the print dialog: prints `page` and reports whether it was printed.
    using PerformPrint = std::function<void(const AccountPrintPage& page, std::function<void(bool printed)> done)>;

    // An application-modal save dialog limited to PDF, with the explanation above its fields.
    static std::optional<std::filesystem::path> chooseDestination(QWidget* parent, const QString& title,
                                                                  const QString& message,
                                                                  const QString& suggestedFileName);
    // The print dialog as a sheet on `window`; `done` runs once it closes: true when the page went to
    // the printer. The dialog is returned so that its owner can end it early. Null, with `done` never
    // run, when the print dialog library cannot be loaded (why is logged once).
    static QPointer<QDialog> runPrintDialog(QWidget* window, AccountPrintPage page,
                                            std::function<void(bool printed)> done);

    // The failure alert of a save or print, a sheet on `owner` with one "OK" button: `message` is
    // set to `text` and holds it until the alert is dismissed. `previous`, an alert still open, is
    // closed first (its message goes with it).
    static QPointer<QMessageBox> showAlert(QWidget* owner, QPointer<QMessageBox> previous, const QString& title,
                                           std::optional<std::string>& message, std::string_view text);
};

} // namespace velmora
