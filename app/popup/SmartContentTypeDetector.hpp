#pragma once

#include <string_view>

namespace velmora {

// The kind of text a clip holds, as the popup names it and draws its symbol.
enum class SmartContentType { text, code, image, link, color, file, json, markdown, csv, xml, email };

namespace SmartContentTypes {
// The SF Symbol name drawn for the kind ("doc.text" for text, "curlybraces" for JSON, …).
std::string_view icon(SmartContentType type);
// The kind's name as shown: "Text", "Code", "Image", "Link", "Color", "File", "JSON",
// "Markdown", "CSV", "XML", "Email".
std::string_view displayName(SmartContentType type);
} // namespace SmartContentTypes

// Tells what kind of text a clip holds. Pure functions of their argument, safe on any thread;
// the rows, hover cards and the detail pane all ask the same tests.
namespace SmartContentTypeDetector {
// The first test that holds decides: code (the clip model's code test over the first 5000
// characters), JSON, XML, Markdown, CSV, a link (a URL with a scheme and no white space),
// an e-mail address (an "@" and a "."), a hex colour; otherwise text. Never image or file:
// those come from the clip's content types.
SmartContentType detectContentType(std::string_view text);

// Three or six hex digits, with or without a leading "#", once white space and newlines are
// trimmed from both ends.
bool isHexColor(std::string_view text);
// Trimmed, starts with "{" and ends with "}", or starts with "[" and ends with "]".
bool isJSON(std::string_view text);
// Trimmed, starts with "<", ends with ">" and holds a closing tag "</".
bool isXML(std::string_view text);
// Holds a Markdown marker anywhere (a heading or list marker, a code fence, emphasis,
// a bracket of a link); deliberately loose: any "*", "_" or "[" counts.
bool isMarkdown(std::string_view text);
// At least two lines; the first splits at "," into three fields or more, and each of the
// first three lines (both lines when there are two) has as many fields as the first.
bool isCSV(std::string_view text);
} // namespace SmartContentTypeDetector

} // namespace velmora
