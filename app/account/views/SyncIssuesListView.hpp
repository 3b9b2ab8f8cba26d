#pragma once

#include "app/account/AccountSyncSectionContent.hpp"

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora {

class DesignLabel;
class SymbolView;

// The shown issues as a list model: one item per row of the content, nothing else. The first
// line reaches the view only as the content hands it (a secret's masked form); whether it is
// masked is RedactedPreviewTextDelegate::maskedRole.
class SyncIssuesListModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        idRole = Qt::UserRole + 1,
        iconRole,
        captionRole,
        // The row's accessibility identifier ("sync.issue-row").
        identifierRole,
    };

    explicit SyncIssuesListModel(QObject* parent = nullptr);

    // Takes the rows: the same ids in the same order change in place, anything else resets.
    void setRows(std::vector<AccountSyncSectionContent::IssueRow> rows);
    const std::vector<AccountSyncSectionContent::IssueRow>& rows() const { return rows_; }
    const AccountSyncSectionContent::IssueRow* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<AccountSyncSectionContent::IssueRow> rows_;
};

// Paints one issue: its symbol in a 14-point column, the first line in the caption font (masked
// runs monospaced, one line cut at the end), the reason's caption in the smaller caption size and
// the attention colour, and the menu symbol at the trailing edge.
class SyncIssueRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SyncIssueRowDelegate(QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the menu symbol of a row drawn in `rowRect` sits.
    static QRect menuRect(const QRect& rowRect, const QWidget* widget);
    static int rowHeight(const QWidget* widget);
};

// The list itself: as tall as its rows (it never scrolls), a row's menu opens from its menu
// symbol, a right click, or Return, Space or the menu key on the current row.
class SyncIssuesList : public QListView {
    Q_OBJECT
public:
    explicit SyncIssuesList(QWidget* parent = nullptr);

    SyncIssuesListModel* issuesModel() const { return model_; }
    // Opens the menu of a row under the given point of the viewport.
    void openMenu(int row, const QPoint& at);
    // The menu while it is open.
    QMenu* openedMenu() const { return menu_.data(); }

    std::function<void(const std::string& itemID, SyncIssuesDisclosure::RowAction)> onChoose;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Fits the height to the rows.
    void fitToRows();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    SyncIssuesListModel* model_;
    QPointer<QMenu> menu_;
};

// The line that opens and closes the list: a disclosure chevron, the warning symbol and the
// count, in the caption font and the attention colour. It only reports a press; whether the list
// is open is the content's.
class SyncIssuesToggle : public QAbstractButton {
    Q_OBJECT
public:
    explicit SyncIssuesToggle(QWidget* parent = nullptr);

    void setState(const QString& label, const std::string& symbol, bool open);
    DesignLabel* label() const { return label_; }
    bool isOpen() const { return open_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void nextCheckState() override {}

private:
    SymbolView* chevron_;
    SymbolView* symbol_;
    DesignLabel* label_;
    bool open_ = false;
};

// The whole issues block under the status row: the toggle and, while open, the list, the
// "and N more" line and the footnote. Delete waits for its own confirmation.
class SyncIssuesBlock : public QWidget {
    Q_OBJECT
public:
    explicit SyncIssuesBlock(QWidget* parent = nullptr);

    void display(const AccountSyncSectionContent::Issues& issues);
    // Closes the confirmation without deleting (the block goes away).
    void dropConfirmation();

    SyncIssuesToggle* toggle() const { return toggle_; }
    SyncIssuesList* list() const { return list_; }
    DesignLabel* remainderLabel() const { return remainder_; }
    DesignLabel* footnoteLabel() const { return footnote_; }
    QMessageBox* deleteConfirmation() const { return confirmation_.data(); }
    // The clip waiting for the confirmation.
    std::optional<std::string> pendingDelete() const { return pendingDelete_; }

    std::function<void(const std::string& itemID, SyncIssuesDisclosure::RowAction)> onIssueAction;
    std::function<void(bool open)> onToggled;

private:
    void choose(const std::string& id, SyncIssuesDisclosure::RowAction action);
    void askToDelete(const std::string& id);

    SyncIssuesToggle* toggle_;
    QWidget* content_;
    SyncIssuesList* list_;
    DesignLabel* remainder_;
    DesignLabel* footnote_;
    QPointer<QMessageBox> confirmation_;
    std::optional<std::string> pendingDelete_;
    std::optional<AccountSyncSectionContent::Issues> shown_;
};

} // namespace velmora
