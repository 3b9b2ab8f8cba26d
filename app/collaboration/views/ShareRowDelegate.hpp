#pragma once

#include <QStyledItemDelegate>

namespace velmora {

// Draws one active link of the share sheet: its id in a monospaced caption over "Expires: …",
// and at the trailing edge the Edit / View badge (white on orange or blue) and the red trash
// button, whose click is handed back.
class ShareRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ShareRowDelegate(QObject* parent = nullptr);

    static QRect trashRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void revokeRequested(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

} // namespace velmora
