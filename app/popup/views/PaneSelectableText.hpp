#pragma once

#include "app/popup/detail/PaneTextStyle.hpp"
#include "app/popup/window/PopupKeyboardOwnership.hpp"

#include <QPlainTextEdit>
#include <QPointer>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>

class QMenu;

namespace velmora {

class ClipboardPopupPanel;

// Read-only, selectable clip text in the detail pane. It never writes the clipboard: copying
// hands the selection to `onCopy`, and neither a drag nor the desktop's selection buffer carries
// the text out.
//
// Short texts take the height their lines need (fitted once per width); a long text scrolls
// inside a bounded height instead, so megabytes are never laid out in full.
//
// Keyboard: a click gives it the keyboard; a plain key typed into it goes to the keyboard's home
// (the search field) together with the key, while Ctrl+A and Ctrl+C stay. Inside the popup panel
// it gives the keyboard up only to Tab, Back-Tab, a click elsewhere or another text target, and
// it reports holding and letting go through `onKeyboardChange` (not when the keyboard passes to
// another pane text of the same panel).
class PaneSelectableText : public QPlainTextEdit, public PopupKeyboardHolder {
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

    // Longer texts scroll inside `longTextHeight` rather than being fitted.
    static constexpr int longTextThreshold = 20000;
    static constexpr int longTextHeight = 360;
    // How much of a long text the view holds: the first lines, up to a size.
    static constexpr int longTextShownLines = 16000;
    static constexpr std::size_t longTextShownBytes = 2'000'000;
    static constexpr int longTextSliceLines = 400;
    // A line of a long text is held up to this many bytes and then ended by an ellipsis: a
    // paragraph is laid out whole, and one of a megabyte takes the event loop for a second.
    static constexpr std::size_t longTextLineBytes = 16'384;
    // A slice also ends at the first line end past this many bytes.
    static constexpr std::size_t longTextSliceBytes = 65'536;

    explicit PaneSelectableText(QWidget* parent = nullptr);
    ~PaneSelectableText() override;

    void apply(const Record& record);

    // The selected text, lines joined with a line feed; empty without a selection.
    std::string selectedClipText() const;
    bool isHoldingKeyboard() const { return isHoldingKeyboard_; }
    bool isRedacted() const { return redacted_; }
    bool isLongText() const { return longText_; }
    // A new menu of "Copy" and, with text, "Select All"; the caller owns it.
    QMenu* makeContextMenu();
    // How often the fitting laid the text out (it is cached per width).
    int fitLayoutCount() const { return fitLayouts_; }

    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    PopupResponderKind popupResponderKind() const override { return PopupResponderKind::paneText; }
    bool allowsKeyboardToLeave(PopupResponderKind to, bool intentionalSearchTakeover) const override;

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    ClipboardPopupPanel* popupPanel() const;
    void copySelection();
    void restyle();
    void dropKeyboard();
    void beginHolding();
    void releaseHolding(QWidget* next);
    bool handsKeyHome(QKeyEvent* event);

    std::function<void(const std::string&)> onCopy_;
    std::function<void(bool)> onKeyboardChange_;
    std::string text_;
    PaneTextStyle style_ = PaneTextStyle::body;
    bool hasStyle_ = false;
    bool isSecondary_ = false;
    bool redacted_ = false;
    bool longText_ = false;
    // Counts the texts handed to the view; a document prepared for an older one is dropped.
    std::uint64_t documentGeneration_ = 0;
    // Shows `text`: at once when short, else its beginning a slice of lines per event-loop turn.
    void setShownText(const std::string& text);
    void appendLongTextSlice(std::uint64_t generation, std::shared_ptr<const std::string> text, std::size_t from);
    bool isHoldingKeyboard_ = false;
    bool isHandingKeyboardHome_ = false;
    bool isLeavingWindow_ = false;
    bool ownsStandaloneKeyboard_ = false;
    // The panel whose keyboard this text holds, as a plain object: it may be past its own destructor
    // (its widgets go after it) when this text hides or goes, and is then no panel to look at as one.
    QPointer<QObject> keyboardOwnerPanel_;
    mutable std::optional<std::pair<int, int>> cachedFit_;
    mutable int fitLayouts_ = 0;
};

} // namespace velmora
