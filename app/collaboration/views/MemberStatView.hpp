#pragma once

#include "app/collaboration/MemberRowFaces.hpp"

#include <QWidget>

namespace velmora {

class DesignLabel;

// One tile of the member sheet's header: the value as given, in the title-2 style, bold, in the
// tile's colour, over its title in the caption style and the secondary colour.
class MemberStatView : public QWidget {
    Q_OBJECT
public:
    explicit MemberStatView(const StatTileFace& face, QWidget* parent = nullptr);

    void setFace(const StatTileFace& face);
    DesignLabel* valueLabel() const { return value_; }
    DesignLabel* titleLabel() const { return title_; }

private:
    DesignLabel* value_;
    DesignLabel* title_;
};

} // namespace velmora
