#pragma once

#include "app/collaboration/SyncErrorsModel.hpp"

#include <QAbstractListModel>

#include <vector>

namespace velmora {

// The sync-error page's rows as a list model: one per error, in the list's order. The display
// role is the error's description; `detailRole` the line under it.
class SyncErrorListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { detailRole = Qt::UserRole + 1 };

    explicit SyncErrorListModel(std::vector<SyncErrorsModel::Row> rows, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SyncErrorsModel::Row> rows_;
};

} // namespace velmora
