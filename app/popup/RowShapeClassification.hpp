#pragma once

#include "app/popup/PopupRowShape.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace velmora {

class ClipboardContentTypeSet;

// What a clip's content is, as a popup row previews it. Pure, safe on any thread: the
// view model's row warm-up calls it on the background executor. Views that show a clip
// in another form (the detail pane, the hover cards) use the same pieces, so a clip is
// called a colour, a link or JSON the same way everywhere.
namespace RowShapeClassification {

// Classification never looks past this many characters of the trimmed content.
inline constexpr std::size_t shownCharacterLimit = 5000;

// In order, the first that holds: an image clip (by its content types, nothing else
// read); a hex colour; a link written with "http://" or "https://" (the scheme in
// lower case); code, with its language; text starting with "{" or "[" (JSON); a file
// clip (by its content types), with its path's extension; plain text. Every text
// payload is `shownText(content)`.
PopupRowShape classifyContent(const ClipboardContentTypeSet& contentTypes, std::string_view content);

// The content with white space and newlines trimmed from both ends, cut to its first
// 5000 characters (as the user sees them). Reads no further into a long clip than the
// cut needs, past the first character that is not white space.
std::string shownText(std::string_view content);

// The colour of a hex text: "#" is put in front when the text lacks it. Absent when the
// digits make no colour.
std::optional<RGBAColor> hexColor(std::string_view text);

// Whether a row shows the text as a link: it starts with "http://" or "https://", the
// scheme written in lower case.
bool isWebLinkText(std::string_view text);

// The extension of the last component of a path (trailing "/" ignored), without its dot;
// empty when the name has no dot, ends in one, or only starts with one (".profile").
std::string pathExtension(std::string_view path);

} // namespace RowShapeClassification

} // namespace velmora
