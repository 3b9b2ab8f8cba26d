#pragma once

#include "app/collaboration/SharedItemRowModel.hpp"
#include "app/model/VelmoraItem.hpp"

#include <QAbstractListModel>
#include <QStyledItemDelegate>

#include <vector>

namespace velmora {

// The clips a pinboard's detail view lists, one row each, in the order given. The display
// text is the preview as the row model presents it (masked when it holds a secret): the clear
// text of a clip is never handed to the view.
class SharedItemListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        idRole = Qt::UserRole + 1,
        // The selection mark's symbol ("checkmark.circle.fill" or "circle").
        selectionSymbolRole,
        typeSymbolRole,
        timeRole,
        sizeRole,
        pinnedRole,
        viewsRole,
        // Whether the whole row is privacy-sensitive (a bool).
        privacySensitiveRole,
    };

    explicit SharedItemListModel(QObject* parent = nullptr);

    // Replaces the rows; the same ids in the same order only redraw.
    void setRows(std::vector<SharedItemRowModel> rows, std::vector<VelmoraItem> items);
    const SharedItemRowModel* rowAt(int row) const;
    const VelmoraItem* itemAt(int row) const;
    int rowOf(const std::string& id) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<SharedItemRowModel> rows_;
    std::vector<VelmoraItem> items_;
};

// Draws one clip row: the selection mark, the type symbol, the preview (at most two lines, cut
// at the end; "•" runs of a mask monospaced), the time, size and pin, and the views count. A
// privacy-sensitive row shows placeholders while its list sets the privacy redaction.
class SharedItemRowView : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SharedItemRowView(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The width the preview is set in for a row of `rowWidth`.
    static int previewWidth(int rowWidth, const QWidget* widget);
};

} // namespace velmora
