#pragma once

#include "app/design/DesignColor.hpp"

#include <QWidget>

namespace velmora {

// A rounded panel filled with one colour that follows the colour scheme: the
// grey cards and green tags of the pinboard windows. Give it a layout and put
// the content in.
class CollaborationCardFrame : public QWidget {
    Q_OBJECT
public:
    CollaborationCardFrame(DynamicColor fill, double cornerRadius, QWidget* parent = nullptr);

    QColor fillColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    DynamicColor fill_;
    double cornerRadius_;
};

} // namespace velmora
