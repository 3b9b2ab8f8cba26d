#pragma once

#include "platform/foundation/ProgramLibrary.hpp"

#include <filesystem>
#include <string>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace velmora {

// Qt's print dialog, in a library of its own (libvelmora_print.so beside the
// program) that is loaded with the first page printed. Linked in, Qt Print
// Support is relocated and kept resident by every launch, though few sessions
// print.
class PrintDialogLibrary {
public:
    // What one print dialog prints and whom it tells. `print` draws the page on
    // the printer the user chose (false when nothing could be painted);
    // `finished` runs once, when the dialog closes: true when the page went to
    // the printer; `release` runs once, when the dialog is gone, and frees
    // `context`.
    struct Job {
        void* context = nullptr;
        bool (*print)(void* context, QPagedPaintDevice& printer) = nullptr;
        void (*finished)(void* context, bool printed) = nullptr;
        void (*release)(void* context) = nullptr;
    };

    // The library's function: opens the print dialog for a Letter page at high
    // resolution, window-modal on `window`, deleted when it closes.
    using Open = QDialog* (*)(QWidget* window, Job job);

    PrintDialogLibrary(std::filesystem::path library, std::string function);

    // The library beside the running program.
    static PrintDialogLibrary& beside();

    // The open dialog. Null, with `failure` saying why, when the library cannot
    // be loaded (every call then fails the same way; it is tried once); the
    // job's `release` has then run and `finished` has not.
    QDialog* open(QWidget* window, Job job, std::string& failure);

private:
    ProgramLibrary::LoadedFunction open_;
};

} // namespace velmora
