/*
 * Looks up the print dialog's entry function in a separately loaded library and passes the job on
 * to it.
 */
#include "app/account/views/PrintDialogLibrary.hpp"

namespace velmora {

PrintDialogLibrary::PrintDialogLibrary(std::filesystem::path library, std::string function)
    : open_(std::move(library), std::move(function), "the print dialog library") {}

PrintDialogLibrary& PrintDialogLibrary::beside() {
    static PrintDialogLibrary library(ProgramLibrary::programFolder() / "libvelmora_print.so",
                                      "velmora_open_print_dialog");
    return library;
}

QDialog* PrintDialogLibrary::open(QWidget* window, Job job, std::string& failure) {
    const auto function = reinterpret_cast<Open>(open_.address(failure));
    if (function == nullptr) {
        // No dialog will exist to free the context, so it is released here; a job without a
        // release function is allowed.
        if (job.release != nullptr) job.release(job.context);
        return nullptr;
    }
    return function(window, job);
}

} // namespace velmora
