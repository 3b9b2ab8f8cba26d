/*
 * Turns the popup's filter state into a pill button, a clear button and a menu. State comes in
 * through `setInputs`, which stores it and runs `rebuild` to redo both buttons and the margins;
 * `paintEvent` draws the tinted capsule from the same `inputs_`. When the menu is built,
 * `buildMenu` first asks for current inputs, so pill and menu show one state. A choice only calls
 * an action and leaves `inputs_` alone until the owner hands in new ones; an action left empty is
 * skipped.
 */
#include "app/popup/views/PopupFilterMenu.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/views/PopupMenuButton.hpp"
#include "platform/qt/QtMenuText.hpp"

#include <QActionGroup>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>

namespace velmora {

namespace {

// The facet titles and their width cap are both measured at this size, since both go through
// `PopupFacetFont::font`.
constexpr double smallControlPointSize = 11;

// Resolves the tint for the widget's own scheme. `none` gives an invalid QColor; `tintColor`
// returns an empty optional before it would ask for that one.
QColor filterTintColor(PopupFilterTint tint, const QWidget& widget) {
    const ColorScheme scheme = DesignStyle::colorSchemeOf(&widget);
    switch (tint) {
    case PopupFilterTint::none: return {};
    case PopupFilterTint::accent: return DesignStyle::toQColor(PopupStyles::resolvedAccent(scheme));
    case PopupFilterTint::green: return DesignStyle::resolve(SystemColor::green, &widget);
    case PopupFilterTint::purple: return DesignStyle::resolve(SystemColor::purple, &widget);
    case PopupFilterTint::pink: return DesignStyle::resolve(SystemColor::pink, &widget);
    case PopupFilterTint::blue: return DesignStyle::resolve(SystemColor::blue, &widget);
    case PopupFilterTint::brown: return DesignStyle::resolve(SystemColor::brown, &widget);
    }
    // Reached only by a value outside the enumerators handled above. Without a default case, a
    // compiler can warn when a new tint is not handled.
    return {};
}

QColor filterSecondaryInk(const QWidget& widget) {
    return DesignStyle::foreground(VLGlassSecondaryText{true}.resolve(DesignStyle::environmentOf(&widget)), &widget);
}

// Passes the length along because a string_view need not end in a null character.
QString filterQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<int>(text.size())); }

} // namespace

QFont PopupFacetFont::font() {
    FontSpec sized;
    sized.fixedPointSize = smallControlPointSize;
    return DesignStyle::font(sized);
}

// The returned function holds its own copy of the metrics, so it stays usable after this call and
// can measure many titles without making the font again.
PopupFacetTitle::Measure PopupFacetFont::measure() {
    return [metrics = QFontMetricsF(font())](std::string_view text) {
        return metrics.horizontalAdvance(filterQString(text));
    };
}

// The static fixes the cap at its first value for the life of the process, so the pill's text and
// the menu's titles are fitted to the same width.
double PopupFacetFont::maxWidth() {
    static const double cap = PopupFacetTitle::maxWidth(measure());
    return cap;
}

// `rebuild` has to come last: it uses both buttons and the layout. Running it here gives the pill
// a complete look for default inputs, before the first `setInputs`.
PopupFilterMenu::PopupFilterMenu(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    setObjectName("velmora-popup.filter-menu-pill");
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    menu_ = new PopupMenuButton(this);
    menu_->setObjectName("velmora-popup.filter-menu");
    menu_->setMenuBuilder([this](QMenu& menu) { buildMenu(menu); });
    menu_->setTrailingChecks(true);
    row->addWidget(menu_);
    clear_ = new PopupMenuButton(this);
    clear_->setObjectName("velmora-popup.filter-clear");
    clear_->setAccessibleName("Clear active filters");
    clear_->setToolTip("Clear active filters");
    connect(clear_, &QAbstractButton::clicked, this, [this] { clearFilters(); });
    row->addWidget(clear_);
    rebuild();
}

QAbstractButton* PopupFilterMenu::clearButton() const { return clear_; }

void PopupFilterMenu::setInputs(PopupFilterMenuRules::Inputs inputs) {
    inputs_ = std::move(inputs);
    rebuild();
}

QString PopupFilterMenu::summaryText() const { return menu_->look().text; }

// Goes out as two separate choices. Neither changes `inputs_` here, so the pill keeps its look
// until the owner answers with `setInputs`.
void PopupFilterMenu::clearFilters() {
    if (actions_.chooseLabel) actions_.chooseLabel(std::nullopt);
    if (actions_.chooseType) actions_.chooseType(PopupFilterCategory::all);
}

std::optional<QColor> PopupFilterMenu::tintColor() const {
    const PopupFilterTint tint = PopupFilterMenuRules::tint(inputs_.typeFilter, inputs_.labelFilter);
    if (tint == PopupFilterTint::none) return std::nullopt;
    return filterTintColor(tint, *this);
}

void PopupFilterMenu::rebuild() {
    using Rules = PopupFilterMenuRules;
    const auto type = inputs_.typeFilter;
    const auto& label = inputs_.labelFilter;
    const bool canNarrow = Rules::canNarrow(inputs_);
    const bool filtering = Rules::isFiltering(type, label);
    // Hands the rules a way to fit a title to the pill, so that they need no font of their own.
    const auto shorten = [](std::string_view text) {
        return PopupFacetTitle::display(text, PopupFacetFont::maxWidth(), PopupFacetFont::measure());
    };
    const auto summary = Rules::summary(type, label, inputs_.isObserved, shorten);

    // Works the colour out when it is called, not now, so it reads the inputs and the scheme of
    // that moment. Both buttons share it, which keeps the clear symbol in the pill's colour.
    auto ink = [this](const QWidget&) { return tintColor().value_or(filterSecondaryInk(*this)); };
    PopupMenuButton::Look look;
    look.symbol = std::string(Rules::summarySymbol(type, label));
    look.symbolPointSize = 13;
    look.text = summary ? QString::fromStdString(*summary) : QStringLiteral("Filter");
    look.textFont = FontSpec::style(TextStyle::subheadline, FontWeight::medium);
    look.tint = ink;
    look.spacing = 4;
    menu_->setLook(std::move(look));
    menu_->setEnabled(canNarrow);
    menu_->setAccessibleName(QString::fromStdString(Rules::accessibilityDescription(type, label, canNarrow,
                                                                                    inputs_.isObserved)));
    menu_->setAccessibleDescription(QString::fromStdString(Rules::accessibilityValue(type, label, inputs_.isObserved)));
    menu_->setToolTip(QString::fromStdString(Rules::helpText(type, label, canNarrow, inputs_.isObserved)));

    PopupMenuButton::Look clearLook;
    clearLook.symbol = "xmark.circle.fill";
    clearLook.symbolPointSize = 10;
    clearLook.tint = ink;
    clear_->setLook(std::move(clearLook));
    clear_->setVisible(filtering);
    // The capsule is painted over the widget's full width, so the margins are what keeps the
    // content off its rounded ends: 6 on the left and 2 on the right while filtering. Without a
    // filter they are 0.
    layout()->setContentsMargins(filtering ? 6 : 0, 0, filtering ? 2 : 0, 0);
    // The size policy is fixed, so a longer text, the clear button or new margins change the width
    // only once the parent layout asks for the size hint again.
    updateGeometry();
    update();
}

void PopupFilterMenu::buildMenu(QMenu& menu) {
    using Rules = PopupFilterMenuRules;
    // Must come before `content` is worked out and before any check mark is set, as both read
    // `inputs_`. It also rebuilds the pill, so a state that changed since the last `setInputs`
    // shows there too.
    if (actions_.currentInputs) setInputs(actions_.currentInputs());
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    const auto content = Rules::content(inputs_);

    menu.addSection(QStringLiteral("Type"));
    // The group belongs to the menu and goes away with it. Being exclusive, it shows at most one
    // type as checked.
    auto* types = new QActionGroup(&menu);
    types->setExclusive(true);
    for (const PopupFilterCategory type : content.types) {
        auto* action = menu.addAction(SymbolIcons::icon(Rules::typeSymbol(type), scheme),
                                      menuItemText(Rules::typeTitle(type)));
        action->setCheckable(true);
        action->setChecked(type == inputs_.typeFilter);
        action->setObjectName(QStringLiteral("velmora-popup.filter-type.") + filterQString(rawValue(type)));
        types->addAction(action);
        // `type` is captured by value because the loop variable is gone by the time the item is
        // chosen. With `this` as context, the connection ends when the control is destroyed.
        connect(action, &QAction::triggered, this, [this, type] {
            if (actions_.chooseType) actions_.chooseType(type);
        });
    }

    if (!content.nativeLabels.empty()) {
        menu.addSection(QStringLiteral("Category"));
        auto* labels = new QActionGroup(&menu);
        labels->setExclusive(true);
        auto* any = menu.addAction(QStringLiteral("Any"));
        any->setCheckable(true);
        any->setChecked(!inputs_.labelFilter.has_value());
        any->setObjectName("velmora-popup.filter-label.any");
        labels->addAction(any);
        connect(any, &QAction::triggered, this, [this] {
            if (actions_.chooseLabel) actions_.chooseLabel(std::nullopt);
        });
        // The titles are made from the whole set of labels at once and then looked up by label.
        // Only the shown text is fitted: the object name, the check mark and the choice sent out
        // use the full label.
        const auto titles = PopupFacetTitle::displayTitles(content.nativeLabels, PopupFacetFont::maxWidth(),
                                                           PopupFacetFont::measure());
        for (const std::string& label : content.nativeLabels) {
            auto* action = menu.addAction(SymbolIcons::icon("sparkles", scheme),
                                          menuItemText(PopupFacetTitle::lookup(titles, label)));
            action->setCheckable(true);
            // An empty filter equals no label, so then only "Any" is checked. A filter that is set
            // but not among these labels leaves the whole group unchecked, "Any" included.
            action->setChecked(inputs_.labelFilter == label);
            action->setObjectName(QStringLiteral("velmora-popup.filter-label.") + QString::fromStdString(label));
            labels->addAction(action);
            connect(action, &QAction::triggered, this, [this, label] {
                if (actions_.chooseLabel) actions_.chooseLabel(label);
            });
        }
    }
    if (content.showsCustomCategoryItem) {
        // The rules decide whether this item needs a "Category" heading of its own; otherwise a
        // plain line sets it apart from what comes before.
        if (content.customSectionHasHeader) {
            menu.addSection(QStringLiteral("Category"));
        } else {
            menu.addSeparator();
        }
        auto* custom = menu.addAction(SymbolIcons::icon("folder", scheme), QStringLiteral("Custom Category\u2026"));
        custom->setObjectName("velmora-popup.custom-category-filter");
        connect(custom, &QAction::triggered, this, [this] {
            if (actions_.chooseCustomCategory) actions_.chooseCustomCategory();
        });
    }
    if (content.showsSaveSearchItem) {
        menu.addSeparator();
        auto* save = menu.addAction(SymbolIcons::icon("sparkles.rectangle.stack", scheme),
                                    QStringLiteral("Save as Smart Category\u2026"));
        save->setObjectName("velmora-popup.save-smart-category");
        connect(save, &QAction::triggered, this, [this] {
            if (actions_.saveSearch) actions_.saveSearch();
        });
    }
}

void PopupFilterMenu::paintEvent(QPaintEvent*) {
    // Without a tint there is no capsule at all, and the buttons stand on the popup's own
    // background.
    const auto tint = tintColor();
    if (!tint) return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool increased = DesignStyle::environmentOf(this).contrast == ColorSchemeContrast::increased;
    // The pill hugs the content; the hit areas around it stay clear.
    const QRect pill = rect().adjusted(0, 3, 0, -3);
    QPainterPath capsule;
    // Half the height as the radius makes the ends full half circles: a widget 24 high gives a
    // pill of 18 and a radius of 9.
    capsule.addRoundedRect(QRectF(pill), pill.height() / 2.0, pill.height() / 2.0);
    QColor fill = *tint;
    // Fill and edge use the same tint at different strengths; increased contrast raises both and
    // doubles the line from 0.5 to 1.
    fill.setAlphaF(increased ? 0.22 : 0.14);
    painter.fillPath(capsule, fill);
    QColor edge = *tint;
    edge.setAlphaF(increased ? 0.55 : 0.32);
    const double line = increased ? 1.0 : 0.5;
    QPainterPath inside;
    // A stroke is centred on its path, so the path moves in by half the line width, 0.25 for a
    // line of 0.5. The edge then stays within the filled capsule.
    const QRectF inset = QRectF(pill).adjusted(line / 2, line / 2, -line / 2, -line / 2);
    inside.addRoundedRect(inset, inset.height() / 2.0, inset.height() / 2.0);
    painter.setPen(QPen(edge, line));
    painter.drawPath(inside);
}

bool PopupFilterMenu::event(QEvent* event) {
    // The capsule's colours are resolved while painting, so a repaint is enough to pick up a new
    // style. The event still goes on to the base class.
    if (DesignStyle::isRestyleEvent(event)) update();
    return QWidget::event(event);
}

} // namespace velmora
