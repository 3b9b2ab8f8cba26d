#pragma once

#include "app/popup/list/ClipboardPopupItemRow.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace velmora::testing {

// A clip and the inputs a row is built from, with the plain case as default: a captured
// text clip at index 0, not redacted, nothing pinned or selected.
struct RowCase {
    VelmoraItem item;
    PopupItemRowInputs inputs;
    PopupItemRowState state;

    static RowCase text(std::string content) {
        RowCase row;
        row.item.id = "clip-1";
        row.item.content = content;
        row.item.preview.text = std::move(content);
        row.item.contentTypes = {ClipboardContentType::text};
        row.item.timestamp = Date(700'000'000);
        row.item.size = 42;
        row.item.isSecure = false;
        row.inputs.now = Date(700'000'090);
        return row;
    }
    static RowCase image(std::string previewText, std::int64_t size) {
        RowCase row = text("");
        row.item.preview.text = std::move(previewText);
        row.item.contentTypes = {ClipboardContentType::image};
        row.item.size = size;
        return row;
    }
    static RowCase file(std::string path) {
        RowCase row = text(std::move(path));
        row.item.contentTypes = {ClipboardContentType::file};
        return row;
    }

    RowCase& shaped(PopupRowShape shape) {
        inputs.classifiedContent = std::move(shape);
        return *this;
    }
    RowCase& snippet() {
        item.kind = ClipboardItemKind::authored;
        return *this;
    }
    RowCase& titled(std::string title) {
        item.title = std::move(title);
        return *this;
    }
    RowCase& fromApp(std::string name) {
        item.metadata.emplace(item.id, "text", item.timestamp, item.size, "", 0, std::nullopt, std::move(name),
                              std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
        return *this;
    }
    RowCase& pinned(std::optional<int> slot = std::nullopt) {
        item.isPinned = true;
        inputs.slot = slot;
        return *this;
    }
    // The secret verdict is positive and the preview is masked.
    RowCase& redactedSecret() {
        inputs.isSecret = true;
        inputs.isRedacted = true;
        inputs.classifiedContent.reset();
        return *this;
    }
    RowCase& awaitingScan() {
        inputs.isAwaitingScan = true;
        inputs.isRedacted = true;
        inputs.classifiedContent.reset();
        return *this;
    }
    RowCase& screenShared() {
        inputs.isScreenObscured = true;
        inputs.isRedacted = true;
        inputs.classifiedContent.reset();
        return *this;
    }

    // The row reads the clip through a pointer: build it from this case, which must outlive it.
    ClipboardPopupItemRow row() {
        inputs.item = &item;
        return ClipboardPopupItemRow(inputs);
    }
};

inline PopupRowShape rowShapeOf(PopupRowShape::Kind kind, std::string text = {}, std::string detail = {},
                                std::optional<RGBAColor> color = std::nullopt) {
    return PopupRowShape{kind, std::move(text), std::move(detail), color};
}

// The preview's texts joined by " | ", as a reader would compare them.
inline std::string previewTexts(const PopupRowPreview& preview) {
    std::string joined;
    for (const auto& text : preview.texts) {
        if (!joined.empty()) joined += " | ";
        joined += text.text;
    }
    return joined;
}

} // namespace velmora::testing
