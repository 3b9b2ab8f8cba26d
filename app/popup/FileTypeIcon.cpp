/*
 * Maps a file extension to the name of the symbol drawn for it, by a search from the top of a
 * fixed table, with a fallback that depends on whether the file is a directory.
 */
#include "app/popup/FileTypeIcon.hpp"

#include "platform/foundation/Text.hpp"

#include <array>
#include <string>

namespace velmora::FileTypeIcon {

namespace {

// Both views point at string literals, so a returned symbol outlives the call. An extension must
// be written in lower case to be found. The array's size has to equal the number of rows: a larger
// one would leave blank rows at the end, which match an empty extension and return an empty symbol
// instead of the fallback.
struct FileTypeIconRow {
    std::string_view extension;
    std::string_view symbol;
};

// First match wins; several extensions share a symbol.
constexpr std::array<FileTypeIconRow, 37> fileTypeIconTable{{
    {"pdf", "doc.fill"},
    {"doc", "doc.richtext"},
    {"docx", "doc.richtext"},
    {"xls", "tablecells"},
    {"xlsx", "tablecells"},
    {"ppt", "play.rectangle"},
    {"pptx", "play.rectangle"},
    {"zip", "doc.zipper"},
    {"rar", "doc.zipper"},
    {"7z", "doc.zipper"},
    {"tar", "doc.zipper"},
    {"gz", "doc.zipper"},
    {"jpg", "photo"},
    {"jpeg", "photo"},
    {"png", "photo"},
    {"gif", "photo"},
    {"bmp", "photo"},
    {"tiff", "photo"},
    {"heic", "photo"},
    {"mp4", "video"},
    {"mov", "video"},
    {"avi", "video"},
    {"mkv", "video"},
    {"mp3", "music.note"},
    {"wav", "music.note"},
    {"aac", "music.note"},
    {"flac", "music.note"},
    {"txt", "doc.text"},
    {"rtf", "doc.richtext"},
    {"html", "globe"},
    {"htm", "globe"},
    {"xml", "chevron.left.chevron.right"},
    {"json", "curlybraces"},
    {"csv", "tablecells"},
    {"app", "app"},
    {"dmg", "externaldrive"},
    {"pkg", "shippingbox"},
}};

} // namespace

std::string_view symbolName(std::string_view extension, bool isDirectory) {
    const std::string lowered = Text::lowercased(extension);
    for (const FileTypeIconRow& row : fileTypeIconTable) {
        if (row.extension == lowered) return row.symbol;
    }
    return isDirectory ? "folder" : "doc.fill";
}

} // namespace velmora::FileTypeIcon
