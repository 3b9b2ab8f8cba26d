#pragma once

#include "app/popup/views/PopupFieldEditor.hpp"
#include "app/popup/window/PopupKeyboardOwnership.hpp"
#include "app/popup/window/PopupRowRename.hpp"

#include <QLineEdit>

#include <memory>
#include <optional>

namespace velmora {

// The one-line field that stands in for a row's title while the clip is renamed. It
// takes the keyboard once it is on screen, and while its rename is current gives it up
// only to a recent mouse press: focus moves the popup makes itself (back to the search
// field) are refused. Enter, Tab and Shift+Tab commit, Esc cancels, leaving the field
// by a click commits; exactly one commit or cancel is reported.
class PopupInlineNameField final : public QLineEdit, public PopupKeyboardHolder {
    Q_OBJECT
public:
    static constexpr const char* identifier = "popup-item-row.name-field";

    PopupInlineNameField(const QString& initialName, PopupRowRename rename, QWidget* parent = nullptr);
    ~PopupInlineNameField() override;

    // The row was drawn again: the newest callbacks, the text kept.
    void updateRename(PopupRowRename rename) { coordinator_.update(std::move(rename)); }
    bool isFinished() const { return coordinator_.isFinished(); }
    bool allowsKeyboardToLeaveNow() const;
    // Where the field's pastes (keys and menu) read the clipboard, off the main thread.
    void setFieldPaste(std::shared_ptr<FieldPaste> paste) { pastes_.setFieldPaste(std::move(paste)); }

    // The panel asks before every change of the keyboard's holder.
    PopupResponderKind popupResponderKind() const override { return PopupResponderKind::renameField; }
    bool allowsKeyboardToLeave(PopupResponderKind to, bool intentionalSearchTakeover) const override;
    // Asks the panel for the keyboard (also what the panel's keyboard claim does).
    bool takeKeyboard();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void claimPanelKeyboard();
    void releasePanelKeyboard();

    PopupInlineNameCoordinator coordinator_;
    LineEditPaste pastes_{*this};
    std::optional<PopupNameFieldKeyboardGuard::PointerPress> lastPress_;
    bool inWindow_ = false;
    bool isLeavingWindow_ = false;
};

} // namespace velmora
