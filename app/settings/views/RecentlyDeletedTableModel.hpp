#pragma once

#include <QAbstractTableModel>

#include <string>
#include <unordered_map>

namespace velmora {

class RecentlyDeletedSheetModel;

// The rows of the Recently Deleted sheet's table, read from the sheet's model: Type, Size,
// Captured, Preview, Removed. The Preview column shows what the model lets a cell draw (a
// secret's masked form unless the policy shows secrets in the clear), so the clear text of a
// masked preview never reaches the view, its painter or its accessible names; whether it is
// masked is its RedactedPreviewTextDelegate::maskedRole, by which the sheet's preview cells set
// the mask's bullets monospaced.
class RecentlyDeletedTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { type, size, captured, preview, removed, columnTotal };

    explicit RecentlyDeletedTableModel(RecentlyDeletedSheetModel& sheet, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The list's rows changed: the table is read again.
    void reload();
    // The preview of `id` changed: its cell is drawn again.
    void previewChanged(const std::string& id);
    // The clip id of a row, and the row of an id (-1: not listed).
    std::string idAt(int row) const;
    int rowOf(const std::string& id) const;

private:
    void reindex();

    RecentlyDeletedSheetModel& sheet_;
    std::unordered_map<std::string, int> rowByID_;
};

} // namespace velmora
