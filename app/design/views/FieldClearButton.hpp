#pragma once

class QLineEdit;

namespace velmora {

// A clear button at the trailing end of a text field, drawn with the design's own symbol in the
// field's placeholder colour (again whenever the palette changes): shown while the field holds
// text, it empties the field as a person's edit would, with textEdited of the empty text after
// the change. Qt's own clear button asks the style for its picture, and the style reads that
// file through every image format plug-in there is: the first such field loaded all of them (ten
// on Debian) and their libraries on the main thread, about a megabyte that stayed resident.
namespace FieldClearButton {
void addTo(QLineEdit& field);
} // namespace FieldClearButton

} // namespace velmora
