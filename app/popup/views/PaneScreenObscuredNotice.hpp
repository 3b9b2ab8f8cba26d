#pragma once

#include <QWidget>

namespace velmora {

// Stands in for clip content while the screen is shared or recorded.
class PaneScreenObscuredNotice : public QWidget {
    Q_OBJECT
public:
    explicit PaneScreenObscuredNotice(QWidget* parent = nullptr);
};

} // namespace velmora
