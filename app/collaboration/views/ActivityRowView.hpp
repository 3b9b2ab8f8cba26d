#pragma once

#include "app/collaboration/ActivityRowModel.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace velmora {

// The entries of a pinboard's activity sidebar, in the order given.
class ActivityListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { symbolRole = Qt::UserRole + 1, timeRole };

    explicit ActivityListModel(QObject* parent = nullptr);

    void setRows(std::vector<ActivityRowModel> rows);
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<ActivityRowModel> rows_;
};

// Draws one activity entry: the action's symbol in blue, its name and, below, how long ago.
class ActivityRowView : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ActivityRowView(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace velmora
