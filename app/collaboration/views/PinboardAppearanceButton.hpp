#pragma once

#include "app/model/color/FolderColor.hpp"

#include <QAbstractButton>

#include <string>

namespace velmora {

// One choice of the create sheet's appearance grids, 32 by 32 points: an icon
// (a rounded square, filled with the chosen colour and outlined when it is the
// selected icon, grey otherwise) or a colour (a circle in that colour,
// outlined and checked when selected). It is checkable: the selected choice
// is the checked one, which is also what accessibility reads.
class PinboardAppearanceButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { icon, color };

    // An icon choice drawn with `symbolName`.
    PinboardAppearanceButton(std::string symbolName, QWidget* parent = nullptr);
    // A colour choice.
    PinboardAppearanceButton(FolderColor color, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const std::string& symbolName() const { return symbol_; }
    FolderColor color() const { return color_; }
    // The colour a selected icon is filled with.
    void setSelectionColor(FolderColor color);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    Kind kind_;
    std::string symbol_;
    FolderColor color_ = FolderColor::blue;
    FolderColor selectionColor_ = FolderColor::blue;
};

} // namespace velmora
