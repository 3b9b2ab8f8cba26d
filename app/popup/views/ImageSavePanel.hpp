#pragma once

#include <optional>
#include <string>

namespace velmora {

// The save dialog for a clip's image: "Save Image", proposing "Clipboard image"
// in the pictures folder, with PNG, JPEG and TIFF to choose from.
namespace ImageSavePanel {

// The chosen path, with the chosen type's extension when the name has none;
// none when the user cancels.
std::optional<std::string> choosePath();

} // namespace ImageSavePanel

} // namespace velmora
