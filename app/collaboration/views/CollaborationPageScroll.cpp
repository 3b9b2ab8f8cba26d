#include "app/collaboration/views/CollaborationPageScroll.hpp"

#include <QScrollArea>
#include <QWidget>

namespace velmora {

QScrollArea* makeCollaborationPageScroll(QWidget* content, QWidget* parent) {
    auto* area = new QScrollArea(parent);
    area->setFrameShape(QFrame::NoFrame);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    area->setWidgetResizable(true);
    area->setAutoFillBackground(false);
    area->viewport()->setAutoFillBackground(false);
    area->setWidget(content);
    // The area fills its content's background when it takes it; the backdrop shows through instead.
    content->setAutoFillBackground(false);
    return area;
}

} // namespace velmora
