/*
 * Builds the settings sidebar: a search field over a stack that shows either the list of tabs or
 * the search results. Typing goes through queryEdited into the sidebar model, and showResults
 * copies the model's matches into the result rows. A picked row travels back through tabPicked to
 * the window, or through resultPicked to the model, which was given a callback that opens an entry
 * in the window. showSelectedTab and showChosenResult write the current choice back into the
 * lists, and updating_ is raised around those writes so that they are not taken for the user's
 * picks.
 */
#include "app/settings/views/SettingsSidebar.hpp"

#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/FieldClearButton.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/settings/SettingsWindowModel.hpp"

#include <QAbstractListModel>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace velmora {

namespace {

// These roles continue after SettingsSidebar::identifierRole, which is Qt::UserRole + 1; a new
// role needs a number of its own, or data() would answer one question with another's value.
constexpr int sidebarTabRole = Qt::UserRole + 2;
constexpr int sidebarBreadcrumbRole = Qt::UserRole + 3;
constexpr int sidebarGroupGap = 10;

QString sidebarText(const std::string& text) { return QString::fromStdString(text); }

// Paints a result: its title, and under it where it lives in the help font, cut at its start so
// that the section's name at the end stays visible.
// The text on a selected row: dark on a light selection, white on a dark one, whatever the
// palette the view was given, so a chosen tab or result stays readable in both schemes.
QColor sidebarSelectedText(const QStyleOptionViewItem& option) {
    const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor highlight = option.palette.color(group, QPalette::Highlight);
    // Green weighs most and blue least, as the eye sees them: a pure green highlight gives 0.7152
    // and gets the dark text, a pure blue one gives 0.0722 and gets white.
    const double luminance = 0.2126 * highlight.redF() + 0.7152 * highlight.greenF() + 0.0722 * highlight.blueF();
    return luminance > 0.45 ? QColor(10, 31, 25) : QColor(255, 255, 255);
}

// The tab rows: the style draws them, with the selected text chosen as above.
class SettingsTabDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QColor selectedText = sidebarSelectedText(*option);
        // Both groups are set because the style picks the group itself when it draws, depending on
        // whether the window is active.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::HighlightedText, selectedText);
        }
        // The symbol takes the selected text's colour too.
        const QVariant tab = index.data(sidebarTabRole);
        // A gap row has no tab behind it, so its role data is invalid and the cast to SettingsTab
        // must not be reached. Unselected rows keep the icon the model gave them.
        if ((option->state & QStyle::State_Selected) && tab.isValid()) {
            option->icon = SymbolIcons::icon(SettingsTabs::symbol(static_cast<SettingsTab>(tab.toInt())), selectedText);
        }
    }
};

class SettingsResultDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The height must agree with paint: two lines of text, 1 pixel between them, and 10 for the 5
    // pixel inset above and below. With a title line of 17 and a breadcrumb line of 14 that makes
    // 42. The index is not consulted, so all rows come out equally high, which the list's uniform
    // item sizes depend on.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
        const QFontMetrics title(option.font);
        const QFontMetrics crumb(DesignStyle::font(VLFont::help));
        return {0, title.height() + 1 + crumb.height() + 10};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        // With text and icon emptied, the style draws just the row's background and selection; the
        // two lines are painted by hand afterwards. Leaving the text in would draw the title
        // twice.
        background.text.clear();
        background.icon = QIcon();
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : nullptr;
        if (style) style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        const bool selected = (option.state & QStyle::State_Selected) != 0;
        const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        // The unselected colour comes from the palette at paint time, so a new colour scheme needs
        // nothing from the result model beyond a repaint.
        const QColor primary = selected ? sidebarSelectedText(option) : option.palette.color(group, QPalette::Text);
        QColor secondary = primary;
        secondary.setAlphaF(selected ? 0.85 : 0.65);

        const QRect area = option.rect.adjusted(10, 5, -10, -5);
        const QFontMetrics titleMetrics(option.font);
        const QFont crumbFont = DesignStyle::font(VLFont::help);
        const QFontMetrics crumbMetrics(crumbFont);
        // The painter is shared with the other rows, so the font and pen set below are undone by
        // the restore at the end.
        painter->save();
        painter->setFont(option.font);
        painter->setPen(primary);
        const QString title = titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, area.width());
        painter->drawText(QRect(area.left(), area.top(), area.width(), titleMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, title);
        painter->setFont(crumbFont);
        painter->setPen(secondary);
        const QString crumb =
            crumbMetrics.elidedText(index.data(sidebarBreadcrumbRole).toString(), Qt::ElideLeft, area.width());
        painter->drawText(QRect(area.left(), area.top() + titleMetrics.height() + 1, area.width(), crumbMetrics.height()),
                          Qt::AlignLeft | Qt::AlignVCenter, crumb);
        painter->restore();
    }
};

} // namespace

// The tabs in their groups, with an empty, unselectable row between two groups.
class SettingsTabListModel final : public QAbstractListModel {
public:
    // Flattens the groups into one run of rows in which an empty optional stands for a gap. Groups
    // of three and two tabs give six rows, with the gap at row 3; no gap comes before the first
    // group. The view becomes the model's parent, and is also kept to look up the colour scheme.
    SettingsTabListModel(const std::vector<SettingsSidebarSection>& sections, QWidget* view)
        : QAbstractListModel(view), view_(view) {
        for (std::size_t group = 0; group < sections.size(); ++group) {
            if (group > 0) rows_.push_back(std::nullopt);
            for (auto tab : sections[group].tabs) rows_.push_back(tab);
        }
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto& row = rows_[static_cast<std::size_t>(index.row())];
        // A gap answers nothing but its height, so it has no title, icon, identifier or tab.
        if (!row) return role == Qt::SizeHintRole ? QVariant(QSize(0, sidebarGroupGap)) : QVariant();
        switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return sidebarText(SettingsTabs::title(*row));
        case Qt::DecorationRole:
            // The icon is made for the view's scheme on each request and not kept here, which is
            // why restyle only has to announce a change.
            return SymbolIcons::icon(SettingsTabs::symbol(*row), DesignStyle::colorSchemeOf(view_));
        case SettingsSidebar::identifierRole:
            return sidebarText(SettingsSidebarModel::tabRowIdentifier(*row));
        case sidebarTabRole:
            return static_cast<int>(*row);
        case Qt::SizeHintRole:
            return QSize(0, 30);
        default:
            return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& index) const override {
        if (!index.isValid() || !rows_[static_cast<std::size_t>(index.row())]) return Qt::NoItemFlags;
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }

    // A gap never matches, since an empty optional is unequal to any tab. The result is -1 for a
    // tab that is in no group.
    int rowOf(SettingsTab tab) const {
        for (std::size_t i = 0; i < rows_.size(); ++i)
            if (rows_[i] == tab) return static_cast<int>(i);
        return -1;
    }

    // The reverse of rowOf; a gap and a row out of range both come back as nullopt, so callers
    // need one check.
    std::optional<SettingsTab> tabAt(int row) const {
        if (row < 0 || row >= rowCount()) return std::nullopt;
        return rows_[static_cast<std::size_t>(row)];
    }

    // The scheme changed: the icons are drawn again in its colour.
    void restyle() {
        // Without rows, the last index would be index(-1), which is invalid, so nothing is
        // announced.
        if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1), {Qt::DecorationRole});
    }

private:
    QWidget* view_;
    std::vector<std::optional<SettingsTab>> rows_;
};

// The results of the current query, in the matcher's order.
class SettingsResultListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // The reset makes the view forget its selection and current row, so showResults calls
    // showChosenResult afterwards to put them back.
    void setResults(std::vector<SettingsSearchEntry> results) {
        beginResetModel();
        results_ = std::move(results);
        endResetModel();
    }
    const std::vector<SettingsSearchEntry>& results() const { return results_; }

    int rowCount(const QModelIndex& parent = {}) const override {
        return parent.isValid() ? 0 : static_cast<int>(results_.size());
    }

    QVariant data(const QModelIndex& index, int role) const override {
        if (!index.isValid() || index.row() >= rowCount()) return {};
        const auto position = static_cast<std::size_t>(index.row());
        const auto& entry = results_[position];
        switch (role) {
        case Qt::DisplayRole:
            return sidebarText(entry.title);
        case Qt::AccessibleTextRole:
            return sidebarText(entry.title + ", " + entry.breadcrumb());
        case Qt::ToolTipRole:
            return sidebarText(entry.breadcrumb());
        case sidebarBreadcrumbRole:
            return sidebarText(entry.breadcrumb());
        case SettingsSidebar::identifierRole:
            // The identifier follows the position and not the entry: whatever result is listed
            // first carries the number 0.
            return sidebarText(SettingsSidebarModel::resultRowIdentifier(position));
        default:
            return {};
        }
    }

    // Finds a result by its id, because row numbers change with each query. It gives the first
    // match, or -1 if the id is not among the current results.
    int rowOf(const std::string& id) const {
        for (std::size_t i = 0; i < results_.size(); ++i)
            if (results_[i].id() == id) return static_cast<int>(i);
        return -1;
    }

private:
    std::vector<SettingsSearchEntry> results_;
};

// The window is held by reference, here and in the callback, so it must outlive the sidebar.
// Widgets made without a parent are adopted when they are added to a stack or layout.
SettingsSidebar::SettingsSidebar(SettingsWindowModel& window, QWidget* parent)
    : QWidget(parent), window_(window),
      model_(std::make_unique<SettingsSidebarModel>(
          [&window](const SettingsSearchEntry& entry) { window.openSearchResult(entry); })) {
    setObjectName("settings.sidebar");
    setFixedWidth(sidebarWidth);

    searchField_ = new QLineEdit;
    searchField_->setObjectName("settings.search-field");
    searchField_->setPlaceholderText(tr("Search"));
    searchField_->setAccessibleName(tr("Search"));
    FieldClearButton::addTo(*searchField_);
    searchField_->installEventFilter(this);
    // textChanged also fires for changes made by code, so clearing the field takes the same path
    // as typing and brings the tabs back.
    connect(searchField_, &QLineEdit::textChanged, this, &SettingsSidebar::queryEdited);
    connect(searchField_, &QLineEdit::returnPressed, this, [this] {
        if (model_->submit()) showChosenResult();
    });

    tabList_ = new QListView;
    tabList_->setObjectName("settings.tab-list");
    tabList_->setAccessibleName(tr("Settings categories"));
    tabList_->setFrameShape(QFrame::NoFrame);
    tabList_->setSelectionMode(QAbstractItemView::SingleSelection);
    tabList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tabList_->setIconSize(QSize(18, 18));
    tabList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The groups are read once, here; refresh renews the search entries and the selection but not
    // these rows.
    tabRows_ = new SettingsTabListModel(window_.sections(), tabList_);
    tabList_->setModel(tabRows_);
    tabList_->setItemDelegate(new SettingsTabDelegate(tabList_));
    // setModel gives the view a new selection model, so this connection has to come after it. The
    // same holds for the result list below.
    connect(tabList_->selectionModel(), &QItemSelectionModel::selectionChanged, this, &SettingsSidebar::tabPicked);

    resultList_ = new QListView;
    resultList_->setObjectName("settings.search-results");
    resultList_->setAccessibleName(tr("Settings search results"));
    resultList_->setFrameShape(QFrame::NoFrame);
    resultList_->setSelectionMode(QAbstractItemView::SingleSelection);
    resultList_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resultList_->setItemDelegate(new SettingsResultDelegate(resultList_));
    resultList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Lets the view measure one row and use that size for the rest, instead of asking the delegate
    // about each result.
    resultList_->setUniformItemSizes(true);
    resultRows_ = new SettingsResultListModel(resultList_);
    resultList_->setModel(resultRows_);
    connect(resultList_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &SettingsSidebar::resultPicked);

    emptyView_ = new SettingsEmptyState("magnifyingglass", QString(), tr("Check the spelling or try a new search."));
    emptyView_->setObjectName("settings.search-empty");
    // No results: the empty view covers the list, centred.
    emptyPage_ = new QWidget;
    auto* emptyLayout = new QVBoxLayout(emptyPage_);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    emptyLayout->addStretch(1);
    emptyLayout->addWidget(emptyView_);
    emptyLayout->addStretch(1);
    resultPages_ = new QStackedWidget;
    resultPages_->addWidget(resultList_);
    resultPages_->addWidget(emptyPage_);
    // The same widget as resultPages_, kept as the page that lists_ switches to and that
    // showsResults compares with.
    resultPage_ = resultPages_;

    lists_ = new QStackedWidget;
    lists_->addWidget(tabList_);
    lists_->addWidget(resultPage_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->setSpacing(8);
    layout->addWidget(searchField_);
    layout->addWidget(lists_, 1);

    auto* focusSearch = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    focusSearch->setContext(Qt::WindowShortcut);
    connect(focusSearch, &QShortcut::activated, this, [this] {
        searchField_->setFocus(Qt::ShortcutFocusReason);
        searchField_->selectAll();
    });

    // Comes last because it touches both lists, their rows and the empty view, which must all
    // exist by then.
    refresh();
}

SettingsSidebar::~SettingsSidebar() = default;

bool SettingsSidebar::showsResults() const { return lists_->currentWidget() == resultPage_; }

// The tab selection is renewed even while results cover the tab list, so it is right when the
// query is emptied.
void SettingsSidebar::refresh() {
    model_->setEntries(window_.searchEntries());
    if (model_->showsResults()) showResults();
    showSelectedTab();
}

// The model gets the text first, since it decides from the query whether results are shown at all.
void SettingsSidebar::queryEdited(const QString& text) {
    model_->setQuery(text.toStdString());
    if (model_->showsResults()) {
        showResults();
    } else {
        lists_->setCurrentWidget(tabList_);
        showSelectedTab();
    }
}

void SettingsSidebar::showResults() {
    // updating_ is a plain flag and not a counter: showChosenResult lowers it when it finishes, so
    // it is raised and lowered here around the reset alone, and not held across that call.
    updating_ = true;
    resultRows_->setResults(model_->results());
    updating_ = false;
    const bool none = resultRows_->rowCount() == 0;
    resultPages_->setCurrentWidget(none ? emptyPage_ : static_cast<QWidget*>(resultList_));
    emptyView_->headline()->setText(tr("No Results for \u201C%1\u201D").arg(QString::fromStdString(model_->query())));
    lists_->setCurrentWidget(resultPage_);
    showChosenResult();
}

void SettingsSidebar::showChosenResult() {
    updating_ = true;
    const auto& chosen = model_->chosenResult();
    // The model remembers the choice by id. If there is none, or the new results no longer contain
    // it, the row is -1 and the list ends up with nothing selected.
    const int row = chosen ? resultRows_->rowOf(*chosen) : -1;
    if (row >= 0) {
        resultList_->setCurrentIndex(resultRows_->index(row));
    } else {
        // Qt keeps the selection and the current row apart, so both are dropped.
        resultList_->clearSelection();
        resultList_->setCurrentIndex(QModelIndex());
    }
    updating_ = false;
}

// If the window's tab has no row, rowOf gives -1 and the invalid index leaves the list without a
// current row.
void SettingsSidebar::showSelectedTab() {
    updating_ = true;
    const int row = tabRows_->rowOf(window_.selectedTab());
    tabList_->setCurrentIndex(tabRows_->index(row));
    updating_ = false;
}

void SettingsSidebar::tabPicked() {
    // The change came from showSelectedTab, so the window already has this tab and must not be
    // told to select it again.
    if (updating_) return;
    const auto selected = tabList_->selectionModel()->selectedIndexes();
    // Setting the selection to nothing is ignored: one tab always stays selected.
    if (selected.isEmpty()) {
        showSelectedTab();
        return;
    }
    if (const auto tab = tabRows_->tabAt(selected.front().row())) window_.selectTab(*tab);
}

// Passes the picked row to the model by id. An empty selection is left as it is, unlike in
// tabPicked, because the result list may have nothing chosen.
void SettingsSidebar::resultPicked() {
    if (updating_) return;
    const auto selected = resultList_->selectionModel()->selectedIndexes();
    if (selected.isEmpty()) return;
    const auto row = static_cast<std::size_t>(selected.front().row());
    if (row >= resultRows_->results().size()) return;
    model_->choose(resultRows_->results()[row].id());
}

bool SettingsSidebar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == searchField_ && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Down from the field walks into the results, opening the first.
        if (key->key() == Qt::Key_Down && showsResults() && resultRows_->rowCount() > 0) {
            resultList_->setFocus(Qt::TabFocusReason);
            // updating_ is not raised here, so the selection change reaches resultPicked just as a
            // click would. Returning true then keeps the key from the field.
            resultList_->setCurrentIndex(resultRows_->index(0));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

bool SettingsSidebar::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // Events can arrive while the constructor is still running, before the tab rows exist, hence
    // the null check.
    if (DesignStyle::isRestyleEvent(event) && tabRows_) tabRows_->restyle();
    return handled;
}

} // namespace velmora
