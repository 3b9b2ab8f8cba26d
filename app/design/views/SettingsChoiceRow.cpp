/*
 * Shows one option of a settings list and keeps its widgets in step with model_. The constructor
 * fills the model, builds the mark, title, info button and secondary line, then calls refresh().
 * The setters change one model field and call refresh() again, which carries the state to the
 * widgets. A click goes to model_.choose() with the stored action and leaves the check state
 * alone, so a new selection shows once the owner calls setSelected().
 */
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/SettingsChoiceRow.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SettingLabel.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

#include <cmath>

namespace velmora {

namespace {
using DesignStyle::points;
// Gives the model its UTF-8 text. A missing value stays nullopt and an empty string stays an empty
// string, so the model can tell the two apart.
std::optional<std::string> utf8(const std::optional<QString>& value) {
    if (!value) return std::nullopt;
    return value->toStdString();
}
} // namespace

SettingsChoiceRow::SettingsChoiceRow(const QString& title, const std::optional<QString>& subtitle,
                                     const std::optional<QString>& disabledReason, const std::optional<QString>& info,
                                     bool isSelected, bool isEnabled, std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent), action_(std::move(action)) {
    // The model is filled before the widgets are built, because the mark asks it for its first
    // symbol.
    model_.title = title.toStdString();
    model_.subtitle = utf8(subtitle);
    model_.disabledReason = utf8(disabledReason);
    model_.info = utf8(info);
    model_.isSelected = isSelected;
    model_.isEnabled = isEnabled;

    setCheckable(true);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(focusRingInset, focusRingInset, focusRingInset, focusRingInset);
    row->setSpacing(points(SettingsChoiceRowModel::spacing));
    mark_ = new SymbolView(model_.markSymbol(), VLFont::body,
                           [this](const DesignEnvironment& environment) { return model_.markStyle(environment); }, this);
    mark_->setGlyphAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Clicks on the mark fall through to the row, which is the button.
    mark_->setAttribute(Qt::WA_TransparentForMouseEvents);
    title_ = new DesignLabel(title, VLFont::body,
                             [this](const DesignEnvironment& environment) { return model_.titleStyle(environment); },
                             this);
    title_->setWordWrap(true);
    if (info) info_ = new SettingInfoButton(title, *info, this);
    // The mark's frame is 20 points wide and as tall as the title line, so it sits on the
    // title's first line.
    const int lineHeight = std::max(title_->fontMetrics().height(), info_ ? info_->sizeHint().height() : 0);
    mark_->setFixedSize(points(SettingsChoiceRowModel::markWidth), lineHeight);
    row->addWidget(mark_, 0, Qt::AlignTop);

    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(points(SettingsChoiceRowModel::lineSpacing));
    auto* titleLine = new QHBoxLayout();
    titleLine->setContentsMargins(0, 0, 0, 0);
    titleLine->setSpacing(points(SettingsChoiceRowModel::titleSpacing));
    titleLine->addWidget(title_, 0, Qt::AlignVCenter);
    if (info_) titleLine->addWidget(info_, 0, Qt::AlignVCenter);
    titleLine->addStretch(1);
    column->addLayout(titleLine);
    secondary_ = new SettingsHelpText(QString(), this);
    column->addWidget(secondary_);
    row->addLayout(column, 1);

    connect(this, &QAbstractButton::clicked, this, [this] { model_.choose(action_); });
    refresh();
}

void SettingsChoiceRow::setSelected(bool selected) {
    model_.isSelected = selected;
    refresh();
}

void SettingsChoiceRow::setRowEnabled(bool enabled) {
    model_.isEnabled = enabled;
    refresh();
}

// Needs mark_, title_ and secondary_, so the constructor calls it last.
void SettingsChoiceRow::refresh() {
    setEnabled(model_.isEnabled);
    {
        // setChecked() would emit toggled() for a change that no user made. The earlier blocking
        // state is put back afterwards, in case a caller had already blocked signals.
        const bool blocked = blockSignals(true);
        setChecked(model_.isSelected);
        blockSignals(blocked);
    }
    mark_->setSymbolName(model_.markSymbol());
    const auto line = model_.secondaryLine();
    secondary_->setText(line ? QString::fromStdString(*line) : QString());
    // A hidden label takes no room in the column, so a row without a secondary line is shorter.
    secondary_->setVisible(line.has_value());
    // Title and mark take their colours from the model again.
    title_->setStyleSource([this](const DesignEnvironment& environment) { return model_.titleStyle(environment); });
    mark_->update();
    setAccessibleName(QString::fromStdString(model_.title));
    setAccessibleDescription(QString::fromStdString(model_.accessibilityValue()));
    updateGeometry();
}

// QAbstractButton calls this on a click before it emits clicked(), and its own version would flip
// the check state.
void SettingsChoiceRow::nextCheckState() {
    // Selection belongs to the pane: a click only reports the choice.
}

QSize SettingsChoiceRow::sizeHint() const { return layout()->sizeHint(); }

QSize SettingsChoiceRow::minimumSizeHint() const { return layout()->minimumSize(); }

// The text wraps, so a narrower row is taller; the layout works out the height with its margins
// included.
int SettingsChoiceRow::heightForWidth(int width) const { return layout()->totalHeightForWidth(width); }

void SettingsChoiceRow::paintEvent(QPaintEvent*) {
    // The plain button style: no bezel or background; a focus ring for the keyboard.
    QPainter painter(this);
    drawKeyboardFocusRing(painter, *this, QRectF(rect()), 5);
}

} // namespace velmora
