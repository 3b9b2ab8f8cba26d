#pragma once

#include <string_view>

namespace velmora {

// The SF Symbol drawn for a file, chosen by its extension.
namespace FileTypeIcon {
// The extension (without its dot) is compared in lower case against a fixed table; a known
// extension names its symbol even for a directory (an application bundle, an archive folder).
// Any other extension, the empty one included, gives "folder" for a directory and "doc.fill"
// for a file.
std::string_view symbolName(std::string_view extension, bool isDirectory);
} // namespace FileTypeIcon

} // namespace velmora
