#pragma once

#include <filesystem>
#include <functional>
#include <optional>

class QFileDialog;
class QString;

namespace velmora::FileDialogStartFolder {

// The folder a file dialog opens in. Qt's file dialog remembers the last folder a dialog of this
// user showed (in its own settings file, kept private by PrivateFileDialogSettings); that folder
// is used while it is still a folder. Otherwise the dialog opens in `fallback` (the home folder,
// or a folder the dialog's purpose suggests), or in the home folder when `fallback` is not a
// folder, never in the folder the process happened to be started from: with nothing remembered
// Qt would open there, and a folder remembered only because an earlier dialog opened there
// unasked is not one the user chose, so a remembered folder equal to the working folder (and
// not the home folder) counts as nothing remembered.
std::filesystem::path choose(const std::optional<std::filesystem::path>& remembered,
                             const std::filesystem::path& fallback, const std::filesystem::path& home,
                             const std::filesystem::path& workingFolder,
                             const std::function<bool(const std::filesystem::path&)>& isFolder);

// The chosen folder for this user and process; `fallback` empty means the home folder.
QString folder(const std::filesystem::path& fallback = {});

// Opens `dialog` in folder(fallback). Call it before selectFile, whose bare name then stands in it.
void apply(QFileDialog& dialog, const std::filesystem::path& fallback = {});

} // namespace velmora::FileDialogStartFolder
