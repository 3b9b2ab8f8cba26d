#pragma once

#include "platform/foundation/Bytes.hpp"
#include "platform/foundation/Dates.hpp"

#include <optional>
#include <string>
#include <vector>

namespace velmora {

// An image carried by an exported clip: a short lower-case type word and the bytes.
struct ExportImage {
    std::string format;
    Bytes data;

    friend bool operator==(const ExportImage&, const ExportImage&) = default;
};

// A reference to a file a clip pointed at; the file's content is not exported.
struct ExportFile {
    std::string name;
    std::string path;

    friend bool operator==(const ExportFile&, const ExportFile&) = default;
};

// One exported clip in portable form. The first four fields are required;
// an absent optional is left out of the JSON.
struct ExportItem {
    std::string id;
    std::string kind;  // "captured" or "authored"
    Date createdAt;
    bool pinned = false;
    std::optional<Date> pinnedAt;
    std::optional<Date> modifiedAt;
    std::optional<std::string> title;
    std::optional<std::string> linkTitle;
    std::optional<std::string> note;
    std::optional<std::string> category;
    std::optional<std::string> sourceApp;
    std::optional<bool> secret;
    std::optional<std::string> text;
    std::optional<Bytes> rtf;
    std::optional<Bytes> html;
    std::optional<std::string> url;
    std::optional<ExportImage> image;
    std::optional<std::vector<ExportFile>> files;

    ExportItem() = default;
    ExportItem(std::string id, std::string kind, Date createdAt, bool pinned)
        : id(std::move(id)), kind(std::move(kind)), createdAt(createdAt), pinned(pinned) {}

    friend bool operator==(const ExportItem&, const ExportItem&) = default;
};

} // namespace velmora
