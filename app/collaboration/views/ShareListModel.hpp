#pragma once

#include "app/collaboration/SharePinboardModel.hpp"

#include <QAbstractListModel>

#include <vector>

namespace velmora {

// The share sheet's active links as rows: the link's id, its expiry and its Edit / View badge.
class ShareListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { expiresRole = Qt::UserRole + 1, badgeTextRole, badgeColorRole };

    explicit ShareListModel(QObject* parent = nullptr);

    void setRows(std::vector<SharePinboardModel::ShareRow> rows);
    const SharePinboardModel::ShareRow& row(int index) const { return rows_.at(static_cast<std::size_t>(index)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    std::vector<SharePinboardModel::ShareRow> rows_;
};

} // namespace velmora
