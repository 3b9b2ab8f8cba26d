#pragma once

#include <QStyledItemDelegate>

#include <QFont>

#include <functional>
#include <optional>
#include <string>

namespace velmora {

class ClipboardItemsList;
class ClipboardPopupItemRow;
class PopupItemsListModel;
struct PopupItemRowState;
struct PopupRowPaintImages;

// Sizes and paints the clip list's entries: the pinned band and the day
// bands itself, each clip's row through the row painter. Only what the view
// asks for is painted, so only rows on screen are ever built.
class PopupItemsListDelegate final : public QStyledItemDelegate {
    Q_OBJECT
public:
    // Room between entries.
    static constexpr int entrySpacing = 2;
    static constexpr int pinnedBandMinimumHeight = 28;
    // Room above the first entry and below the last.
    static constexpr int listEndPadding = 8;

    PopupItemsListDelegate(ClipboardItemsList& list, PopupItemsListModel& model, QWidget* view);

    // The row's own state and pictures, kept by the view per clip id.
    std::function<PopupItemRowState(const std::string& itemID)> rowState;
    std::function<PopupRowPaintImages(const ClipboardPopupItemRow& row)> rowImages;
    // The pointer is over the pinned band.
    std::function<bool()> isPinnedBandHovered;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The entry's own rectangle, without the list's padding at its ends.
    static QRect contentRect(const QRect& entryRect, const QModelIndex& index);
    // The rectangle a row is painted in, inside the entry's rectangle.
    static QRect rowRect(const QRect& entryRect, const QModelIndex& index);
    static int rowEntryHeight(const QFont& base);

private:
    void paintPinnedBand(QPainter& painter, const QRect& rect, const QModelIndex& index) const;
    void paintDateBand(QPainter& painter, const QRect& rect, const QModelIndex& index) const;

    struct Heights {
        int pinnedBand = 0;
        int dateBand = 0;
        int row = 0;
    };
    mutable std::optional<Heights> heights_;
    mutable QFont heightsFont_;
    ClipboardItemsList& list_;
    PopupItemsListModel& model_;
    QWidget* view_;
};

} // namespace velmora
