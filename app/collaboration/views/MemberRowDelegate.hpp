#pragma once

#include <QStyledItemDelegate>

namespace velmora {

// Draws the rows of MemberListModel: a heading; a member with the avatar in the role's colour,
// the name (with the crown for the owner), the role badge and the activity, and the "ellipsis"
// menu for those who may manage; an invitation with the envelope, the address, the orange role
// badge, the expiry and the "Cancel" button for those who may manage. Clicks are handed back.
class MemberRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MemberRowDelegate(QObject* parent = nullptr);

    // Where a row of `rowRect` draws its menu symbol and its "Cancel" button.
    static QRect menuRect(const QRect& rowRect);
    static QRect cancelRect(const QRect& rowRect);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

signals:
    void memberTapped(int row);
    void menuRequested(int row, QPoint globalPosition);
    void cancelRequested(int row);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;

private:
    void paintMember(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintInvitation(QPainter& painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
};

} // namespace velmora
