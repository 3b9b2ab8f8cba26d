#pragma once

#include "app/popup/controls/PopupPasteStackMenuModel.hpp"
#include "app/popup/views/PopupMenuButton.hpp"

namespace velmora {

// The paste-stack chip in the popup's title row: the stack symbol (the record
// symbol while recording) with the number of queued clips on a tinted capsule,
// and the menu of stack operations. Its items only call the actions in the
// inputs; one whose action is missing shows disabled. The multi-clip tip is
// anchored to this widget (`tipAnchor`).
class PopupPasteStackMenu final : public PopupMenuButton {
    Q_OBJECT
public:
    explicit PopupPasteStackMenu(QWidget* parent = nullptr);

    void setInputs(PopupPasteStackMenuModel::Inputs inputs);
    const PopupPasteStackMenuModel::Inputs& inputs() const { return inputs_; }
    // Where a tip about the paste stack points.
    QWidget* tipAnchor() { return this; }

private:
    void buildMenu(QMenu& menu);

    PopupPasteStackMenuModel::Inputs inputs_;
};

} // namespace velmora
