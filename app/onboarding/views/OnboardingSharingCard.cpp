/*
 * Shows the sharing questions as rows of two capsule buttons in one card and reports each press to
 * the owner. Answers travel one way: the owner passes questions, answers and handlers to the card,
 * which sets the selection on each row's buttons. A press only runs the row's handler, so the
 * selection changes when the owner passes the new answer back. Unchanged questions keep their row
 * widgets, while changed ones cause a rebuild. An accessibility factory, installed by the button
 * and row constructors, exposes the buttons as selectable and the rows as groups.
 */
#include "app/onboarding/views/OnboardingSharingCard.hpp"

#include "app/design/views/DesignStyle.hpp"
#include "app/onboarding/views/OnboardingCardParts.hpp"
#include "app/onboarding/views/OnboardingTextStyles.hpp"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {

constexpr double sharingCardMaximumWidth = 448;
constexpr double sharingCheckWidth = 9;
constexpr double sharingCheckSpacing = 4;
// This room is taken off the card's top and right padding and added to each row's margins, so both
// places must use the same value.
constexpr int sharingRingRoom = 4;

// A "Share" or "Not now" capsule: a button, selected when it holds the answer; its name is the title.
class SharingButtonAccessible final : public QAccessibleWidget {
public:
    explicit SharingButtonAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Button) {}
    QString text(QAccessible::Text t) const override {
        // The name is read from the button's text on each query, so it cannot drift from the title
        // on screen.
        if (t == QAccessible::Name) return static_cast<QAbstractButton*>(widget())->text();
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.selectable = true;
        // Reads the live selection, which is why setSelected stores the new value before it sends
        // its event.
        s.selected = static_cast<OnboardingSharingButton*>(widget())->isSelected();
        return s;
    }
    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        // Goes through click(), so assistive technology triggers the same action as the pointer.
        if (name == pressAction()) static_cast<QAbstractButton*>(widget())->click();
    }
};

// A question: a group named by its title, whose title, detail and buttons stay reachable.
class SharingRowAccessible final : public QAccessibleWidget {
public:
    explicit SharingRowAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::Grouping) {}
};

// Qt passes the meta-object's class name, namespace included. Renaming either class or moving it
// to another namespace still compiles but stops the match here, so these strings have to follow.
// Null for any other class lets Qt carry on with its own lookup.
QAccessibleInterface* sharingCardAccessibleFactory(const QString& className, QObject* object) {
    if (object == nullptr || !object->isWidgetType()) return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String("velmora::OnboardingSharingButton")) return new SharingButtonAccessible(widget);
    if (className == QLatin1String("velmora::OnboardingSharingRow")) return new SharingRowAccessible(widget);
    return nullptr;
}

void installSharingCardAccessibleFactory() {
    // The static local runs the lambda on the first call only, so the factory is registered once
    // however many buttons and rows are built.
    static const bool installed = [] {
        QAccessible::installFactory(sharingCardAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace

// --- OnboardingSharingButton ----------------------------------------------------------------------------

OnboardingSharingButton::OnboardingSharingButton(const QString& title, const OnboardingPalette& palette,
                                                 bool isSelected, std::function<void()> action, QWidget* parent)
    : OnboardingPressableButton(palette, OnboardingPressStyle::Surface::none, OnboardingFocusRing::Shape::capsule, 0,
                                std::move(action), parent),
      selected_(isSelected) {
    installSharingCardAccessibleFactory();
    setText(title);
    setFont(onboardingTextFont(12, FontWeight::semibold));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

void OnboardingSharingButton::setSelected(bool selected) {
    // Owners may set the same answer again on each update. Stopping here spares a new layout and
    // keeps assistive technology from being told of a change that did not happen.
    if (selected_ == selected) return;
    selected_ = selected;
    // The size hint depends on the selection, since the checkmark needs 13 more in width, so the
    // layout has to ask again.
    updateGeometry();
    update();
    QAccessible::State changed;
    // The flag says which state changed, not its new value, so it is set for deselecting too.
    changed.selected = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
}

QColor OnboardingSharingButton::labelColor() const {
    return OnboardingViewSupport::qColor(selected_ ? onboardingPalette().heading : onboardingPalette().muted);
}

QColor OnboardingSharingButton::capsuleFill() const {
    return OnboardingViewSupport::qColor(selected_ ? onboardingPalette().chipFill : onboardingPalette().card);
}

QColor OnboardingSharingButton::capsuleOutline() const {
    // The condition reads as (selected or hovering), so the pointer alone is enough to bring the
    // accent outline, while fill and label follow the selection only.
    return OnboardingViewSupport::qColor(selected_ || isHovering() ? onboardingPalette().accent
                                                                   : onboardingPalette().cardLine);
}

// The 12 and 4 on each side match the insets in paintContent. A title 35.2 wide and 14.5 high
// gives 60 by 23 before DesignStyle::points, and 73 by 23 when selected. Rounding up keeps
// fractional text widths from being cut.
QSize OnboardingSharingButton::sizeHint() const {
    const QFontMetricsF metrics(font());
    double width = std::ceil(metrics.horizontalAdvance(text())) + 2 * 12;
    if (selected_) width += sharingCheckWidth + sharingCheckSpacing;
    const double height = std::ceil(metrics.height()) + 2 * 4;
    return {DesignStyle::points(width), DesignStyle::points(height)};
}

void OnboardingSharingButton::paintContent(QPainter& painter, const QRectF& bounds) {
    const QPainterPath shape = OnboardingViewSupport::capsule(bounds);
    painter.fillPath(shape, capsuleFill());
    painter.setPen(QPen(capsuleOutline(), 1));
    painter.setBrush(Qt::NoBrush);
    // Half a unit in on each side, so the 1 wide outline falls inside the bounds instead of being
    // cut at the edge.
    painter.drawPath(OnboardingViewSupport::capsule(bounds.adjusted(0.5, 0.5, -0.5, -0.5)));

    const QColor colour = labelColor();
    QRectF label = bounds.adjusted(12, 4, -12, -4);
    if (selected_) {
        // The checkmark, 9 wide, bold, before the title.
        const double x = label.left();
        const double y = label.center().y();
        QPainterPath check;
        check.moveTo(x + 0.5, y + 0.2);
        check.lineTo(x + 3.4, y + 3.0);
        check.lineTo(x + 8.5, y - 3.2);
        painter.setPen(QPen(colour, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(check);
        // Moves only the left edge, by the same 13 that sizeHint added, so the title keeps its
        // full width after the checkmark.
        label.setLeft(label.left() + sharingCheckWidth + sharingCheckSpacing);
    }
    painter.setPen(colour);
    painter.setFont(font());
    painter.drawText(label, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text());
}

// --- OnboardingSharingRow -------------------------------------------------------------------------------

OnboardingSharingRow::OnboardingSharingRow(const OnboardingPalette& palette,
                                           const OnboardingSharingStep::Question& question,
                                           std::optional<bool> choice, std::function<void(bool)> onChoose,
                                           QWidget* parent)
    : QWidget(parent), identifier_(question.identifier) {
    installSharingCardAccessibleFactory();
    setObjectName(QString::fromStdString(question.identifier));
    setAccessibleName(QString::fromStdString(question.title));

    auto* layout = new QVBoxLayout(this);
    // Room for the buttons' focus rings, which reach 4 beyond them (the card's padding gives
    // the same room back).
    layout->setContentsMargins(0, sharingRingRoom, sharingRingRoom, 0);
    layout->setSpacing(DesignStyle::points(4));
    auto* line = new QHBoxLayout;
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(DesignStyle::points(8));
    title_ = new OnboardingHeadingLabel(QString::fromStdString(question.title), this);
    title_->setFont(onboardingTextFont(13, FontWeight::semibold));
    // The title takes the free width, so the buttons keep at least the row's spacing from it.
    line->addWidget(title_, 1);
    // Both buttons need the one handler that was moved in, so they share it through a shared_ptr,
    // which lives as long as either button's action does. An empty handler is allowed, and a press
    // then does nothing.
    auto handler = std::make_shared<std::function<void(bool)>>(std::move(onChoose));
    share_ = new OnboardingSharingButton(QString::fromUtf8(OnboardingSharingStep::shareTitle), palette,
                                         choice == true, [handler] {
                                             if (*handler) (*handler)(true);
                                         },
                                         this);
    // The names extend the question's identifier: "onboarding.sharing.usage" gives
    // "onboarding.sharing.usage.share" and "onboarding.sharing.usage.not-now".
    share_->setObjectName(QString::fromStdString(question.identifier + ".share"));
    notNow_ = new OnboardingSharingButton(QString::fromUtf8(OnboardingSharingStep::notNowTitle), palette,
                                          choice == false, [handler] {
                                              if (*handler) (*handler)(false);
                                          },
                                          this);
    notNow_->setObjectName(QString::fromStdString(question.identifier + ".not-now"));
    line->addWidget(share_);
    line->addWidget(notNow_);
    layout->addLayout(line);

    detail_ = new QLabel(QString::fromStdString(question.detail), this);
    // Plain text keeps QLabel from reading characters in the detail as markup.
    detail_->setTextFormat(Qt::PlainText);
    detail_->setWordWrap(true);
    detail_->setFont(onboardingTextFont(11, FontWeight::regular));
    layout->addWidget(detail_);
    // Has to come last, because it uses both labels and both buttons.
    setOnboardingPalette(palette);
}

void OnboardingSharingRow::setChoice(std::optional<bool> choice) {
    // True selects Share, false selects Not now, and an empty choice clears both.
    share_->setSelected(choice == true);
    notNow_->setSelected(choice == false);
}

void OnboardingSharingRow::setOnboardingPalette(const OnboardingPalette& palette) {
    setOnboardingTextColour(title_, palette.heading);
    setOnboardingTextColour(detail_, palette.muted);
    share_->setOnboardingPalette(palette);
    notNow_->setOnboardingPalette(palette);
}

// --- OnboardingSharingCard ------------------------------------------------------------------------------

OnboardingSharingCard::OnboardingSharingCard(const OnboardingPalette& palette, QWidget* parent)
    : QWidget(parent), palette_(palette) {
    setObjectName(QStringLiteral("onboarding.sharing-card"));
    auto* content = new QWidget;
    stack_ = new QVBoxLayout(content);
    const int padding = DesignStyle::points(12);
    // The top and right padding give up the room that each row adds back, so at a scale of 1 the
    // content still sits 8 + 4 = 12 from those edges.
    stack_->setContentsMargins(padding, padding - sharingRingRoom, padding - sharingRingRoom, padding);
    stack_->setSpacing(DesignStyle::points(8));
    card_ = new OnboardingCard(palette, content, this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(card_);
    setMaximumWidth(DesignStyle::points(sharingCardMaximumWidth));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Stays hidden until setRows brings a question. An empty first call matches the empty stored
    // list and returns early, so it relies on this.
    setVisible(false);
}

void OnboardingSharingCard::setRows(std::vector<Row> rows) {
    std::vector<OnboardingSharingStep::Question> questions;
    questions.reserve(rows.size());
    for (const auto& row : rows) questions.push_back(row.question);
    // The comparison covers order as well as content, so the same questions in another order are
    // rebuilt. On a match the new handlers are dropped and the rows keep their first ones, so a
    // handler must not depend on anything that differs between calls.
    if (questions == questions_) {
        // rows_ and questions_ are always replaced together, so equal questions mean the indexes
        // line up.
        for (std::size_t i = 0; i < rows.size(); ++i) rows_[i]->setChoice(rows[i].choice);
        return;
    }
    // A row may hold the button whose press led here: it goes once its event is done.
    for (auto* row : rows_) {
        stack_->removeWidget(row);
        // The row stays a child of the content until it is deleted, so it is hidden to keep it
        // from being painted outside the layout.
        row->hide();
        row->deleteLater();
    }
    // Dividers take no presses, so they can go at once, and Qt drops a deleted widget from its
    // layout.
    for (auto* divider : dividers_) delete divider;
    rows_.clear();
    dividers_.clear();
    questions_ = std::move(questions);
    QWidget* content = card_->content();
    for (auto& row : rows) {
        // Only rows after the first get a divider before them, so three questions make two
        // dividers.
        if (!rows_.empty()) {
            auto* divider = new QWidget(content);
            divider->setObjectName(QStringLiteral("onboarding.sharing.divider"));
            divider->setFixedHeight(1);
            divider->setAutoFillBackground(true);
            QPalette colours = divider->palette();
            colours.setColor(QPalette::Window, OnboardingViewSupport::qColor(palette_.cardLine));
            divider->setPalette(colours);
            stack_->addWidget(divider);
            dividers_.push_back(divider);
        }
        auto* widget = new OnboardingSharingRow(palette_, row.question, row.choice, std::move(row.onChoose), content);
        stack_->addWidget(widget);
        rows_.push_back(widget);
    }
    setVisible(!rows_.empty());
}

void OnboardingSharingCard::setOnboardingPalette(const OnboardingPalette& palette) {
    // Stored as well as passed on, because rows and dividers built later by setRows take their
    // colours from it.
    palette_ = palette;
    card_->setOnboardingPalette(palette);
    for (auto* row : rows_) row->setOnboardingPalette(palette);
    for (auto* divider : dividers_) {
        QPalette colours = divider->palette();
        colours.setColor(QPalette::Window, OnboardingViewSupport::qColor(palette.cardLine));
        divider->setPalette(colours);
    }
}

} // namespace velmora
