// Qt's print dialog behind PrintDialogLibrary's function: this file is the
// library libvelmora_print.so, which the program loads with the first page it
// prints.

#include "app/account/views/PrintDialogLibrary.hpp"

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#include <memory>
#include <type_traits>

namespace {

using velmora::PrintDialogLibrary;

// The job's context, freed with the last copy of the dialog's handler.
struct HeldJob {
    explicit HeldJob(PrintDialogLibrary::Job held) : job(held) {}
    ~HeldJob() {
        if (job.release != nullptr) job.release(job.context);
    }
    HeldJob(const HeldJob&) = delete;
    HeldJob& operator=(const HeldJob&) = delete;

    PrintDialogLibrary::Job job;
    bool finished = false;
};

} // namespace

extern "C" __attribute__((visibility("default"))) QDialog* velmora_open_print_dialog(QWidget* window,
                                                                                      PrintDialogLibrary::Job job) {
    static_assert(std::is_same_v<decltype(&velmora_open_print_dialog), PrintDialogLibrary::Open>);
    auto held = std::make_shared<HeldJob>(job);
    auto printer = std::make_shared<QPrinter>(QPrinter::HighResolution);
    printer->setPageSize(QPageSize(QPageSize::Letter));
    auto* dialog = new QPrintDialog(printer.get(), window);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    QObject::connect(dialog, &QDialog::finished, dialog, [printer, held](int result) {
        if (held->finished) return;
        held->finished = true;
        const PrintDialogLibrary::Job& run = held->job;
        const bool printed =
            result == QDialog::Accepted && run.print != nullptr && run.print(run.context, *printer);
        if (run.finished != nullptr) run.finished(run.context, printed);
    });
    dialog->open();
    return dialog;
}
