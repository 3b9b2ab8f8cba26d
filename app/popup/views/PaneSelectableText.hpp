#pragma once

#include "app/popup/detail/PaneTextStyle.hpp"

#include <QPlainTextEdit>

#include <functional>
#include <string>

namespace velmora {

// Read-only, selectable clip text in the detail pane.
class PaneSelectableText : public QPlainTextEdit {
    Q_OBJECT
public:
    struct Record {
        std::string text;
        PaneTextStyle style = PaneTextStyle::body;
        bool isSecondary = false;
        // Receives the selected text to copy; the view never writes the clipboard.
        std::function<void(const std::string&)> onCopy;
        // Told true when the view starts holding the keyboard, false when it stops.
        std::function<void(bool)> onKeyboardChange;
        // Shows bullets instead of the text, unselectable.
        bool redacted = false;
    };

    explicit PaneSelectableText(QWidget* parent = nullptr);
    void apply(const Record& record);
};

} // namespace velmora
