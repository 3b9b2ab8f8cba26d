#pragma once

class QScrollArea;
class QWidget;

namespace velmora {

// The scrolling part of an introduction page: `content` at the area's full width, scrolling
// vertically with its scroll bar shown while there is more to see, the backdrop showing through.
QScrollArea* makeCollaborationPageScroll(QWidget* content, QWidget* parent = nullptr);

} // namespace velmora
