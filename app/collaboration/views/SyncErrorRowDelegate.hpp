#pragma once

#include <QStyledItemDelegate>

namespace velmora {

// Draws one sync error: its description in the headline font over the detail line in the caption
// font and the secondary colour, 4 apart, with 4 above and below.
class SyncErrorRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SyncErrorRowDelegate(QWidget* view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    QWidget* view_;
};

} // namespace velmora
