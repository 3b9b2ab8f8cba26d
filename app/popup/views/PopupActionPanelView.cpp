/*
 * Draws the action panel as a sheet at the bottom of a dimmed area, with a header, a list of
 * actions or an empty text, and a filter bar. Content enters through setContent(), which replaces
 * inputs and callbacks, updates the list model, sizes the list to its rows and places the sheet.
 * The selection is held in the inputs alone: the row delegate reads it by reference, and Qt's own
 * selection is off. Mouse events on the list are caught by an event filter and turned into
 * callbacks, while the filter text is merely displayed here. playAppearance() moves the sheet
 * through an offset that placeSheet() adds, so it needs a sheet that already has its content.
 */
#include "app/popup/views/PopupActionPanelView.hpp"

#include "app/design/VLFont.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/views/KeyboardShortcutHint.hpp"

#include <QAbstractListModel>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QAbstractButton>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

// The band above a row that starts a later palette group: a divider with
// 2 points above and below it.
constexpr int actionPanelSeparatorBand = 5;
// Used at both ends of a row: before the symbol on the left and after the shortcut on the right.
constexpr int actionPanelRowLeading = 8;

QColor actionPanelSecondaryInk(const QWidget* widget) {
    return DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(DesignStyle::environmentOf(widget)), widget);
}

QColor actionPanelTertiaryInk(const QWidget* widget) {
    return DesignStyle::foreground(ForegroundStyle::hierarchical(HierarchyLevel::tertiary), widget);
}

// The sheet's surface: its tint over the window's own colour, so that the
// popup does not show through it.
QColor actionPanelSurface(const QWidget* widget, ColorScheme scheme) {
    // Mixes each channel as base * (1 - a) + tint * a and makes the result opaque. A base of 1.0
    // under a tint of 0.5 with alpha 0.8 gives 0.2 + 0.4 = 0.6.
    const QColor base = widget->palette().color(QPalette::Window);
    const QColor tint = DesignStyle::toQColor(PopupActionPanel::sheetFill(scheme));
    const double a = tint.alphaF();
    return QColor::fromRgbF(static_cast<float>(base.redF() * (1 - a) + tint.redF() * a),
                            static_cast<float>(base.greenF() * (1 - a) + tint.greenF() * a),
                            static_cast<float>(base.blueF() * (1 - a) + tint.blueF() * a), 1.0f);
}

// A hairline across the sheet.
class ActionPanelDivider final : public QWidget {
public:
    explicit ActionPanelDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor ink = palette().color(QPalette::WindowText);
        ink.setAlphaF(0.12);
        QPainter(this).fillRect(rect(), ink);
    }
};

// The sheet's rounded surface and border.
class ActionPanelSheet final : public QWidget {
public:
    // The corners outside the rounded path are not painted, so the widget has to let the scrim and
    // shadow behind it show there.
    explicit ActionPanelSheet(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TranslucentBackground); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const DesignEnvironment environment = DesignStyle::environmentOf(this);
        QPainterPath shape;
        // A one-pixel pen is centred on its path. Moving the path in by half a pixel keeps the
        // whole border inside the widget, where it would otherwise be cut in half at the edges.
        const QRectF area = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        shape.addRoundedRect(area, PopupActionPanel::sheetCornerRadius, PopupActionPanel::sheetCornerRadius);
        painter.fillPath(shape, actionPanelSurface(this, environment.colorScheme));
        QColor border = palette().color(QPalette::WindowText);
        border.setAlphaF(PopupActionPanel::sheetBorderOpacity(environment.contrast));
        painter.setPen(QPen(border, 1));
        painter.drawPath(shape);
    }
};

} // namespace

// The listed actions as rows of one list model, each with its row data.
class PopupActionListModel final : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;

    // Equal rows cause no signal at all, and rows with the same ids in the same order are only
    // reported as changed. Any other list resets the model, which makes the view drop what it knew
    // of the old rows.
    void setRows(std::vector<PopupActionPanel::Row> rows) {
        if (rows == rows_) return;
        // The sizes are compared first because this form of std::equal reads as many elements from
        // the second range as the first one has.
        const bool sameIds = rows.size() == rows_.size() &&
                             std::equal(rows.begin(), rows.end(), rows_.begin(),
                                        [](const auto& a, const auto& b) { return a.id == b.id; });
        if (sameIds) {
            rows_ = std::move(rows);
            if (!rows_.empty()) emit dataChanged(index(0), index(static_cast<int>(rows_.size()) - 1));
            return;
        }
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
    }
    const std::vector<PopupActionPanel::Row>& rows() const { return rows_; }
    // Gives null for a row outside the list, such as the -1 of an invalid index. The pointer leads
    // into rows_ and is good only until setRows() next replaces them.
    const PopupActionPanel::Row* rowAt(int row) const {
        return row >= 0 && row < static_cast<int>(rows_.size()) ? &rows_[static_cast<std::size_t>(row)] : nullptr;
    }

    int rowCount(const QModelIndex& parent = {}) const override {
        // The list is flat: only the invalid root index has rows beneath it.
        return parent.isValid() ? 0 : static_cast<int>(rows_.size());
    }
    // The delegate paints from rowAt() and not from these roles. They serve readers of the model
    // such as assistive technology, which gets the fuller accessibility label.
    QVariant data(const QModelIndex& index, int role) const override {
        const PopupActionPanel::Row* row = rowAt(index.row());
        if (row == nullptr) return {};
        if (role == Qt::DisplayRole) return QString::fromStdString(row->title);
        if (role == Qt::AccessibleTextRole) return QString::fromStdString(row->accessibilityLabel);
        if (role == Qt::ToolTipRole) return {};
        return {};
    }

private:
    std::vector<PopupActionPanel::Row> rows_;
};

namespace {

// Paints one action row: symbol, title, shortcut, on the accent when lit.
class ActionPanelRowDelegate final : public QStyledItemDelegate {
public:
    // `styleSource` gives the scheme and the text colours: the list itself
    // is transparent and styled, so it cannot tell.
    ActionPanelRowDelegate(PopupActionListModel& model, const int& selected, const QWidget& styleSource,
                           QObject* parent)
        : QStyledItemDelegate(parent), model_(model), selected_(selected), styleSource_(styleSource) {}

    // The text's height is rounded up and given 8 points of air, but a row is not lower than the
    // minimum. A text height of 17.2 asks for 18 + 8 = 26.
    static int rowHeight(const QFont& body) {
        return std::max(static_cast<int>(PopupActionPanel::rowMinimumHeight),
                        static_cast<int>(std::ceil(QFontMetricsF(body).height())) + 8);
    }

    // The row's own rectangle inside its item, below any separator band.
    static QRect rowRect(const QRect& item, bool separatorBefore) {
        // Painting and mouse hits both use this rectangle, so what lights up is also what can be
        // clicked. The side padding, the gap below the row and the separator band lie outside it.
        QRect row = item.adjusted(static_cast<int>(PopupActionPanel::listPadding), 0,
                                  -static_cast<int>(PopupActionPanel::listPadding),
                                  -static_cast<int>(PopupActionPanel::rowSpacing));
        if (separatorBefore) row.setTop(row.top() + actionPanelSeparatorBand);
        return row;
    }

    // Adds the band and the gap that rowRect() takes off again, which leaves exactly rowHeight()
    // for the row itself. The two have to change together.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const PopupActionPanel::Row* row = model_.rowAt(index.row());
        const int band = row != nullptr && row->separatorBefore ? actionPanelSeparatorBand : 0;
        return {option.rect.width(), rowHeight(option.font) + band + static_cast<int>(PopupActionPanel::rowSpacing)};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const PopupActionPanel::Row* row = model_.rowAt(index.row());
        if (row == nullptr) return;
        const QWidget* widget = &styleSource_;
        const DesignEnvironment environment = DesignStyle::environmentOf(widget);
        const ColorScheme scheme = environment.colorScheme;
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (row->separatorBefore) {
            QColor ink = widget->palette().color(QPalette::WindowText);
            ink.setAlphaF(0.12);
            painter->setPen(QPen(ink, 1));
            // The middle of the 5-point band. At a half coordinate the one-point line fills the
            // pixels from 2 to 3 and leaves 2 clear on either side.
            const double y = option.rect.top() + 2.5;
            painter->drawLine(QPointF(option.rect.left() + 8, y), QPointF(option.rect.right() - 8, y));
        }
        const QRect area = rowRect(option.rect, row->separatorBefore);
        // The list has no Qt selection, so the selected state in the option says nothing; the
        // index in the view's inputs decides.
        const bool lit = index.row() == selected_;
        if (lit) {
            QPainterPath fill;
            fill.addRoundedRect(QRectF(area), PopupActionPanel::rowCornerRadius, PopupActionPanel::rowCornerRadius);
            painter->fillPath(fill,
                              DesignStyle::toQColor(PopupActionPanel::highlightFill(scheme, environment.contrast)));
        }
        const auto rowInk = PopupActionPanel::rowForegroundStyle(lit, row->isDestructive, scheme);
        const QColor ink = rowInk ? DesignStyle::toQColor(*rowInk) : widget->palette().color(QPalette::WindowText);
        const QFont body = option.font;
        const int side = SymbolIcons::symbolSize(body);
        double left = area.left() + actionPanelRowLeading;
        // Monochrome when lit, softer (hierarchical) otherwise.
        QColor symbolInk = ink;
        if (!lit) symbolInk.setAlphaF(ink.alphaF() * 0.8);
        const QPixmap symbol =
            SymbolIcons::pixmap(row->symbol, QSize(side, side), symbolInk, option.widget->devicePixelRatioF());
        // The pixmap is made for the screen's pixel ratio, so layout has to use its size in
        // points: 32 pixels at a ratio of 2 take up 16.
        const QSizeF symbolSize = symbol.deviceIndependentSize();
        // Symbols are centred in a column at least 16 wide, which keeps the titles aligned. A
        // symbol 12 wide gets 2 on each side; one wider than 16 pushes its own title to the right.
        const double symbolColumn = std::max(16.0, symbolSize.width());
        painter->drawPixmap(QPointF(left + (symbolColumn - symbolSize.width()) / 2,
                                    area.top() + (area.height() - symbolSize.height()) / 2),
                            symbol);
        left += symbolColumn + 8;
        double right = area.right() - actionPanelRowLeading;
        // The shortcut is drawn before the title because its width decides how much room the title
        // has. With the area's right edge at 300 and a shortcut 30 wide, it spans 262 to 292 and
        // the title ends at 254.
        if (row->keyEquivalent) {
            const QFont caption = DesignStyle::font(FontSpec::style(TextStyle::caption).withMonospaced());
            const auto shortcutInk = PopupActionPanel::shortcutForegroundStyle(lit, scheme);
            painter->setFont(caption);
            painter->setPen(shortcutInk ? DesignStyle::toQColor(*shortcutInk) : actionPanelSecondaryInk(widget));
            const QString text = QString::fromStdString(*row->keyEquivalent);
            const double width = QFontMetricsF(caption).horizontalAdvance(text);
            painter->drawText(QRectF(right - width, area.top(), width, area.height()),
                              Qt::AlignRight | Qt::AlignVCenter, text);
            right -= width + 8;
        }
        painter->setFont(body);
        painter->setPen(ink);
        // Only the title gives way in a narrow row; the shortcut keeps its full width.
        const QString title =
            QFontMetricsF(body).elidedText(QString::fromStdString(row->title), Qt::ElideRight, right - left);
        painter->drawText(QRectF(left, area.top(), right - left, area.height()), Qt::AlignLeft | Qt::AlignVCenter,
                          title);
        painter->restore();
    }

private:
    PopupActionListModel& model_;
    // Refers to the selected index inside the view's inputs_. Assigning new inputs keeps that
    // address, so a moved selection needs a repaint but no call to the delegate.
    const int& selected_;
    const QWidget& styleSource_;
};

// The header's back button: the key hint it holds is all it shows.
class ActionPanelBackButton final : public QAbstractButton {
public:
    explicit ActionPanelBackButton(QWidget* parent) : QAbstractButton(parent) {}

protected:
    // QAbstractButton leaves paintEvent pure virtual, so an empty body is needed for a button that
    // draws nothing itself.
    void paintEvent(QPaintEvent*) override {}
};

} // namespace

PopupActionPanelView::PopupActionPanelView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("popup.action-panel"));
    setAccessibleName(QStringLiteral("Actions for the selected item"));
    setAttribute(Qt::WA_TranslucentBackground);

    // The sheet comes first because the header, the dividers and the filter bar are created as its
    // children. restyle() comes last because it touches labels and the list made on the way.
    sheet_ = new ActionPanelSheet(this);
    sheet_->setObjectName(QStringLiteral("popup.action-panel.sheet"));
    auto* column = new QVBoxLayout(sheet_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(new ActionPanelDivider(sheet_));

    model_ = new PopupActionListModel(this);
    list_ = new QListView(sheet_);
    list_->setObjectName(QStringLiteral("popup.action-panel.list"));
    list_->setAccessibleName(QStringLiteral("Actions"));
    list_->setModel(model_);
    list_->setItemDelegate(new ActionPanelRowDelegate(*model_, inputs_.selectedIndex, *this, list_));
    list_->setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    list_->setFrameShape(QFrame::NoFrame);
    // With selection and focus both off, the list does not take the keyboard from whoever drives
    // the panel, and no second highlight can appear beside the delegate's.
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    // Rows that start a group are taller by the separator band, so one row's height cannot be used
    // for all of them.
    list_->setUniformItemSizes(false);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setMouseTracking(true);
    // Mouse events of an item view arrive at its viewport. Tracking there reports moves without a
    // pressed button, which hovering depends on.
    list_->viewport()->setMouseTracking(true);
    list_->viewport()->setAutoFillBackground(false);
    list_->setAttribute(Qt::WA_TranslucentBackground);
    // The list's 4-point padding above and below its rows.
    list_->setStyleSheet(QStringLiteral("QListView { background: transparent; border: none; padding: %1px 0; }")
                             .arg(static_cast<int>(PopupActionPanel::listPadding)));
    list_->setContentsMargins(0, 0, 0, 0);
    // Filters the viewport and not the list, for the same reason; eventFilter() compares against
    // this very object.
    list_->viewport()->installEventFilter(this);
    column->addWidget(list_);
    empty_ = new QLabel(sheet_);
    empty_->setObjectName(QStringLiteral("popup.action-panel.empty"));
    empty_->setFont(DesignStyle::font(FontSpec::style(TextStyle::body)));
    empty_->setContentsMargins(12, 12, 12, 12);
    empty_->setWordWrap(true);
    // The text is made from what the user typed, so it is shown literally and markup in it is not
    // interpreted.
    empty_->setTextFormat(Qt::PlainText);
    column->addWidget(empty_);
    column->addWidget(new ActionPanelDivider(sheet_));
    column->addWidget(buildFilterBar());
    restyle();
}

PopupActionPanelView::~PopupActionPanelView() = default;

QWidget* PopupActionPanelView::buildHeader() {
    auto* header = new QWidget(sheet_);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(12, 0, 12, 0);
    row->setSpacing(8);
    title_ = new QLabel(QStringLiteral("Actions"), header);
    title_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold)));
    row->addWidget(title_);
    row->addStretch(1);
    row->addWidget(new KeyboardShortcutHint({"\u2191\u2193", "Navigate"}, header));
    row->addWidget(new KeyboardShortcutHint({"Enter", "Run"}, header));
    back_ = new ActionPanelBackButton(header);
    back_->setObjectName(QStringLiteral("popup.action-panel.back"));
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setToolTip(QStringLiteral("Close the actions (Esc)"));
    back_->setFocusPolicy(Qt::NoFocus);
    back_->setCursor(Qt::PointingHandCursor);
    auto* backLayout = new QHBoxLayout(back_);
    backLayout->setContentsMargins(0, 8, 0, 8);
    auto* backHint = new KeyboardShortcutHint({"Esc", "Back"}, back_);
    // Lets presses on the hint go to the button around it, which is what emits clicked.
    backHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    backLayout->addWidget(backHint);
    // The extra 16 are the layout's margins of 8 above and below the hint. A hint 20 wide and 14
    // high gives a button of 28 by 30.
    back_->setMinimumSize(std::max(28, backHint->sizeHint().width()), std::max(28, backHint->sizeHint().height() + 16));
    // Looks up onClose at the time of the click, so the connection made once here follows every
    // later setContent().
    connect(back_, &QAbstractButton::clicked, this, [this] {
        if (callbacks_.onClose) callbacks_.onClose();
    });
    row->addWidget(back_);
    return header;
}

QWidget* PopupActionPanelView::buildFilterBar() {
    auto* bar = new QWidget(sheet_);
    bar->setObjectName(QStringLiteral("popup.action-panel.filter"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);
    filterIcon_ = new QLabel(bar);
    row->addWidget(filterIcon_);
    filterText_ = new QLabel(bar);
    filterText_->setTextFormat(Qt::PlainText);
    filterText_->setMinimumWidth(0);
    // Ignoring the label's own width keeps a long filter from widening the sheet. The label takes
    // the room left between the icon and the count, and setContent() shortens the text to that.
    filterText_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(filterText_, 1);
    count_ = new QLabel(bar);
    count_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption).withMonospaced()));
    row->addWidget(count_);
    return bar;
}

// Colours end up fixed inside pixmaps, palettes and a style sheet, so they do not follow a theme
// change by themselves. This works them out again, and needs all the labels and the list to exist.
void PopupActionPanelView::restyle() {
    const QFont caption = DesignStyle::font(FontSpec::style(TextStyle::caption));
    const int side = SymbolIcons::symbolSize(caption);
    filterIcon_->setPixmap(SymbolIcons::pixmap("line.3.horizontal.decrease", QSize(side, side),
                                               actionPanelTertiaryInk(this), devicePixelRatioF()));
    // Changes only the text colour in a copy of the label's palette and leaves the other roles as
    // they were.
    const auto styled = [](QLabel* label, const QColor& ink) {
        QPalette colours = label->palette();
        colours.setColor(QPalette::WindowText, ink);
        label->setPalette(colours);
    };
    // A slim scroll indicator in the text's ink, not the desktop's full bar.
    QColor handle = palette().color(QPalette::WindowText);
    handle.setAlphaF(0.28);
    // The colour is written with its alpha, since the plain six-digit form would make the handle
    // opaque.
    list_->verticalScrollBar()->setStyleSheet(
        QStringLiteral("QScrollBar:vertical { background: transparent; width: 8px; margin: 2px 2px 2px 0; }"
                       "QScrollBar::handle:vertical { background: %1; border-radius: 3px; min-height: 24px; }"
                       "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
                       "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }")
            .arg(handle.name(QColor::HexArgb)));
    styled(title_, actionPanelSecondaryInk(this));
    styled(empty_, actionPanelSecondaryInk(this));
    styled(count_, actionPanelSecondaryInk(this));
    // The placeholder is fainter than a typed filter, so this depends on inputs_ and has to run
    // again when the filter changes.
    styled(filterText_, inputs_.filter.empty() ? actionPanelTertiaryInk(this)
                                               : palette().color(QPalette::WindowText));
}

void PopupActionPanelView::setContent(Inputs inputs, Callbacks callbacks) {
    // Both are read before inputs_ is overwritten; afterwards the old selection and the old
    // emptiness are gone.
    const int previousSelection = inputs_.selectedIndex;
    const bool wasEmpty = inputs_.actions.empty();
    inputs_ = std::move(inputs);
    callbacks_ = std::move(callbacks);
    model_->setRows(PopupActionPanel::rows(inputs_.actions, inputs_.filter));
    const bool empty = inputs_.actions.empty();
    // Only the one shown counts towards the sheet's height.
    list_->setVisible(!empty);
    empty_->setVisible(empty);
    empty_->setText(QString::fromStdString(PopupActionPanel::emptyText(inputs_.filter)));

    const QFont caption = DesignStyle::font(FontSpec::style(TextStyle::caption));
    if (inputs_.filter.empty()) {
        filterText_->setFont(caption);
        filterText_->setText(QStringLiteral("Type to filter\u2026"));
    } else {
        const QFont typed = DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::medium));
        filterText_->setFont(typed);
        // The newest characters stay in view.
        const int room = std::max(40, filterText_->width());
        filterText_->setText(
            QFontMetricsF(typed).elidedText(QString::fromStdString(inputs_.filter), Qt::ElideLeft, room));
    }
    const auto count = PopupActionPanel::countText(inputs_.actions.size(), inputs_.filter);
    count_->setVisible(count.has_value());
    if (count) {
        count_->setText(QString::fromStdString(*count));
        count_->setAccessibleName(
            QString::fromStdString(PopupActionPanel::countAccessibilityLabel(inputs_.actions.size())));
    }
    restyle();
    fitList();
    if (wasEmpty != empty) placeSheet();
    const int selected = inputs_.selectedIndex;
    // Scrolls only for a selection that the keyboard has just moved. Scrolling after a hover would
    // slide another row under the pointer. An index outside the list, such as -1, is skipped.
    if (inputs_.selectionCameFromKeyboard && selected >= 0 && selected < model_->rowCount() &&
        selected != previousSelection) {
        list_->scrollTo(model_->index(selected), QAbstractItemView::EnsureVisible);
    }
    // Moving the selection changes no row, so the model sends no signal for it. This repaint is
    // what makes the delegate read the new index.
    list_->viewport()->update();
}

// Adds up the delegate's row heights, so the sheet is only as tall as its rows need. With 150 of
// rows and a padding of 4 the list wants 158; above the maximum it stays at that height and
// scrolls.
void PopupActionPanelView::fitList() {
    int content = 0;
    QStyleOptionViewItem option;
    // The delegate measures with the option's font, so it has to be the list's own for these
    // heights to match the rows as drawn.
    option.font = list_->font();
    for (int row = 0; row < model_->rowCount(); ++row) {
        content += list_->itemDelegate()->sizeHint(option, model_->index(row)).height();
    }
    const int listHeight = std::min(static_cast<int>(PopupActionPanel::listMaximumHeight),
                                    content + 2 * static_cast<int>(PopupActionPanel::listPadding));
    list_->setFixedHeight(std::max(listHeight, 1));
    placeSheet();
}

void PopupActionPanelView::placeSheet() {
    const int inset = static_cast<int>(PopupActionPanel::sheetInset);
    const int width = std::max(0, this->width() - 2 * inset);
    // Visibility and fixed heights may have changed a moment ago. Renewing the layout now makes
    // sizeHint() count them at once, without waiting for the next layout pass.
    sheet_->layout()->invalidate();
    sheet_->layout()->activate();
    const int height = std::min(std::max(0, this->height() - 2 * inset), sheet_->sizeHint().height());
    // The sheet rests on the bottom inset and grows upward. In a panel 400 high with an inset of
    // 8, a sheet of 250 has its top at 142; during the entrance sheetOffset_ pushes it further
    // down.
    sheet_->setGeometry(inset, this->height() - inset - height + sheetOffset_, width, height);
    // The panel itself paints the shadow around the sheet's geometry, so it has to repaint
    // whenever the sheet moves.
    update();
}

void PopupActionPanelView::playAppearance(bool reduceMotion) {
    // An earlier run must stop before its effect is replaced: setGraphicsEffect() deletes the old
    // effect, and that run's handler still holds a plain pointer to it.
    if (appearance_ != nullptr) appearance_->stop();
    auto* fade = new QGraphicsOpacityEffect(sheet_);
    fade->setOpacity(0);
    sheet_->setGraphicsEffect(fade);
    appearance_ = new QVariantAnimation(this);
    appearance_->setDuration(reduceMotion ? 150 : 220);
    appearance_->setEasingCurve(QEasingCurve::OutCubic);
    appearance_->setStartValue(0.0);
    appearance_->setEndValue(1.0);
    // Height plus inset puts the sheet's top exactly on the panel's lower edge at the start. With
    // a travel of 300, a progress of 0.75 leaves an offset of 75. Reduced motion has no travel and
    // only fades.
    const int travel = reduceMotion ? 0 : sheet_->height() + static_cast<int>(PopupActionPanel::sheetInset);
    connect(appearance_, &QVariantAnimation::valueChanged, this, [this, fade, travel](const QVariant& value) {
        const double progress = value.toDouble();
        fade->setOpacity(progress);
        sheetOffset_ = static_cast<int>(std::lround((1.0 - progress) * travel));
        placeSheet();
    });
    // Moves the sheet to its starting place before the animation runs, so it is not seen at rest
    // first.
    sheetOffset_ = travel;
    placeSheet();
    // At the end the effect is removed, which also deletes it, and the sheet is set to its resting
    // place. The animation is still emitting this signal, so it is deleted later and not on the
    // spot.
    connect(appearance_, &QVariantAnimation::finished, this, [this] {
        sheet_->setGraphicsEffect(nullptr);
        sheetOffset_ = 0;
        appearance_->deleteLater();
        appearance_ = nullptr;
        placeSheet();
    });
    appearance_->start();
}

void PopupActionPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Painted by the parent, the scrim and the shadow lie beneath the sheet, which draws itself
    // over them as a child.
    painter.fillRect(rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(PopupActionPanel::scrimOpacity)));
    // The sheet's shadow: black at 0.33, soft over 18 points, 6 points down.
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet = QRectF(sheet_->geometry()).translated(0, 6);
    constexpr int layers = 9;
    // Stacks faint rounded shapes from the widest to the narrowest, so the shadow darkens towards
    // the sheet. The spread runs from 18 down to 2, half of it on each side: 9 points out for the
    // first layer, 1 for the last.
    for (int i = layers; i >= 1; --i) {
        const double spread = 18.0 * i / layers;
        QPainterPath path;
        path.addRoundedRect(sheet.adjusted(-spread / 2, -spread / 2, spread / 2, spread / 2),
                            PopupActionPanel::sheetCornerRadius + spread / 2,
                            PopupActionPanel::sheetCornerRadius + spread / 2);
        painter.fillPath(path, QColor::fromRgbF(0, 0, 0, static_cast<float>(0.33 / layers / 1.6)));
    }
}

void PopupActionPanelView::mousePressEvent(QMouseEvent* event) {
    // An accepted press goes no further, so the content under the scrim does not react to it. Only
    // a left press outside the sheet closes the panel; other buttons there are swallowed.
    event->accept();
    if (sheet_->geometry().contains(event->position().toPoint())) return;
    if (event->button() == Qt::LeftButton && callbacks_.onClose) callbacks_.onClose();
}

void PopupActionPanelView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The sheet hangs on the lower edge and its height is limited by the panel's, so each new size
    // moves or trims it.
    placeSheet();
}

void PopupActionPanelView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (DesignStyle::isRestyleEvent(event)) restyle();
}

bool PopupActionPanelView::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_->viewport()) return QWidget::eventFilter(watched, event);
    const auto type = event->type();
    // Other events, the wheel among them, go on to the list, which still does its own scrolling.
    if (type != QEvent::MouseMove && type != QEvent::MouseButtonRelease && type != QEvent::MouseButtonPress) {
        return QWidget::eventFilter(watched, event);
    }
    auto* mouse = static_cast<QMouseEvent*>(event);
    const QPoint point = mouse->position().toPoint();
    const QModelIndex index = list_->indexAt(point);
    const PopupActionPanel::Row* row = index.isValid() ? model_->rowAt(index.row()) : nullptr;
    // indexAt() also finds an item in its separator band and in the gap below the row. Testing the
    // row's own rectangle leaves those dead, so the 5 points above a group's first row neither
    // hover nor run.
    const bool onRow =
        row != nullptr && ActionPanelRowDelegate::rowRect(list_->visualRect(index), row->separatorBefore).contains(point);
    if (type == QEvent::MouseMove) {
        if (onRow && callbacks_.onHoverRow) {
            // The callback gets the point in the panel's coordinates, not in those of the list's
            // viewport.
            const QPoint inPanel = list_->viewport()->mapTo(this, point);
            callbacks_.onHoverRow(index.row(), {static_cast<double>(inPanel.x()), static_cast<double>(inPanel.y())});
        }
        return true;
    }
    // An action runs on release, and the row under the pointer at that moment counts. Letting go
    // beside the rows runs nothing.
    if (type == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && onRow && callbacks_.onRun) {
        // row points into the model's rows, which a new setContent() replaces. The copy keeps the
        // action valid for as long as the callback runs.
        const PopupItemAction action = row->action;
        callbacks_.onRun(action);
    }
    // Presses, moves and releases end here, on a row or not, so the list's own mouse handling does
    // not see them.
    return true;
}

} // namespace velmora
