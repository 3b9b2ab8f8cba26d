#pragma once

#include "app/model/color/FolderColor.hpp"

#include <QWidget>

#include <string>

namespace velmora {

// A pinboard's tile: a rounded square in the pinboard's colour with its symbol
// centred on it in white.
class PinboardTileView : public QWidget {
    Q_OBJECT
public:
    // `side` and `cornerRadius` and `symbolPointSize` in points.
    PinboardTileView(int side, double cornerRadius, double symbolPointSize, QWidget* parent = nullptr);

    void setTile(const std::string& symbolName, FolderColor color);
    const std::string& symbolName() const { return symbol_; }
    FolderColor color() const { return color_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int side_;
    double cornerRadius_;
    double symbolPointSize_;
    std::string symbol_;
    FolderColor color_ = FolderColor::blue;
};

} // namespace velmora
