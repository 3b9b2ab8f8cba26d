#pragma once

#include "app/history/ClipboardHistoryPolicy.hpp"

#include <QAbstractTableModel>
#include <QColor>

#include <functional>
#include <string>
#include <vector>

namespace velmora {

// The items of the large-items review: Type, Size, Copied and Retention. A protected row's
// texts are drawn in the secondary colour and its Retention cell shows a lock before "Kept".
class OversizedItemsTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using OversizedItem = ClipboardHistoryPolicy::OversizedItem;
    enum Column { type, size, copied, retention, columnTotal };
    // The secondary text colour of the view the table is drawn in, read when a cell is drawn.
    using ColorSource = std::function<QColor()>;

    explicit OversizedItemsTableModel(ColorSource secondaryText, QObject* parent = nullptr);

    void setItems(std::vector<OversizedItem> items);
    const std::vector<OversizedItem>& items() const { return items_; }
    int rowOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    ColorSource secondaryText_;
    std::vector<OversizedItem> items_;
};

} // namespace velmora
