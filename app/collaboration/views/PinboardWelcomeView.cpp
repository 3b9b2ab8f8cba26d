/*
 * Builds the welcome page once, in the constructor, from a content value the view keeps for its
 * whole life. Symbol, heading, prompt with buttons, and highlight tiles are stacked in a column of
 * limited width that an outer layout centres. Nothing is rebuilt afterwards; the one thing that
 * flows back out is a press, which a button reports by its index into the stored content and the
 * view hands to onButton.
 */
#include "app/collaboration/views/PinboardWelcomeView.hpp"

#include "app/design/DesignColor.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/TintedPushButton.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace velmora {

namespace {

QString welcomeText(const std::string& value) { return QString::fromStdString(value); }

// Answers the system blue whatever environment it is asked with; the large symbol and the tiles'
// symbols share it.
DesignLabel::StyleSource blueStyle() {
    return [](const DesignEnvironment&) { return ForegroundStyle::of(SystemColor::blue); };
}

// One of the three tiles under the buttons: gray at 5 % behind it, corners of 12 points.
class FeatureHighlightTile final : public QWidget {
public:
    // Copies the texts it needs into labels and accessibility strings, so the tile keeps no
    // reference to the highlight. Title and description wrap, which lets a narrow tile grow in
    // height instead of cutting its text.
    FeatureHighlightTile(const PinboardWelcomeContent::FeatureHighlight& highlight, QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("pinboards.welcome.highlight"));
        setAccessibleName(welcomeText(highlight.title));
        setAccessibleDescription(welcomeText(highlight.description));
        auto* layout = new QVBoxLayout(this);
        const int padding = DesignStyle::points(16);
        layout->setContentsMargins(padding, padding, padding, padding);
        layout->setSpacing(DesignStyle::points(12));
        auto* symbol =
            new SymbolView(highlight.icon, FontSpec{std::nullopt, 32, std::nullopt, false}, blueStyle(), this);
        layout->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(DesignStyle::points(4));
        auto* title = new DesignLabel(welcomeText(highlight.title), FontSpec::style(TextStyle::headline), {}, this);
        title->setAlignment(Qt::AlignHCenter);
        title->setWordWrap(true);
        auto* description = new DesignLabel(welcomeText(highlight.description), FontSpec::style(TextStyle::caption),
                                            secondaryTextStyle(), this);
        description->setAlignment(Qt::AlignHCenter);
        description->setWordWrap(true);
        texts->addWidget(title);
        texts->addWidget(description);
        layout->addLayout(texts);
        // Takes up the spare height below the texts, so in a grid row the symbols of tiles with
        // short and long descriptions start at the same height.
        layout->addStretch(1);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The colour scheme is looked up at every paint, so a repaint after a switch between light
        // and dark picks up the right gray.
        const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
        // Without this the painter's default pen would draw an outline around the faint fill.
        painter.setPen(Qt::NoPen);
        painter.setBrush(DesignStyle::toQColor(SystemColor::gray.opacity(0.05).resolve(scheme)));
        const qreal radius = DesignStyle::points(12);
        painter.drawRoundedRect(QRectF(rect()), radius, radius);
    }
};

} // namespace

// The argument is moved into content_ first, so everything below has to read content_ and not the
// emptied parameter.
PinboardWelcomeView::PinboardWelcomeView(PinboardWelcomeContent content, QWidget* parent)
    : QWidget(parent), content_(std::move(content)) {
    setObjectName(QStringLiteral("pinboards.welcome"));
    setAccessibleName(welcomeText(content_.title));

    auto* outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* column = new QWidget(this);
    column->setMaximumWidth(DesignStyle::points(600));
    // The vertical Maximum policy keeps the column from growing beyond its size hint, so spare
    // height stays outside it and the stack is not pulled apart.
    column->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    outer->addStretch(1);
    // The column gets ten parts of the width against one for each spacer, until it reaches its
    // maximum. With points equal to pixels, a 900 pixel view gives the column 600 and each spacer
    // 150. Only vertical alignment is set, because a horizontal one would hold the column at its
    // size hint instead of letting it fill its share.
    outer->addWidget(column, 10, Qt::AlignVCenter);
    outer->addStretch(1);

    auto* stack = new QVBoxLayout(column);
    const int padding = DesignStyle::points(16);
    stack->setContentsMargins(padding, padding, padding, padding);
    stack->setSpacing(DesignStyle::points(20));

    auto* symbol =
        new SymbolView(content_.symbol, FontSpec{std::nullopt, 64, std::nullopt, false}, blueStyle(), column);
    symbol->setObjectName(QStringLiteral("pinboards.welcome.symbol"));
    stack->addWidget(symbol, 0, Qt::AlignHCenter);

    auto* heading = new QVBoxLayout;
    heading->setSpacing(DesignStyle::points(8));
    auto* title =
        new DesignLabel(welcomeText(content_.title), FontSpec::style(TextStyle::largeTitle, FontWeight::bold), {}, column);
    title->setObjectName(QStringLiteral("pinboards.welcome.title"));
    title->setAlignment(Qt::AlignHCenter);
    title->setWordWrap(true);
    auto* subtitle =
        new DesignLabel(welcomeText(content_.subtitle), FontSpec::style(TextStyle::title2), secondaryTextStyle(), column);
    subtitle->setObjectName(QStringLiteral("pinboards.welcome.subtitle"));
    subtitle->setAlignment(Qt::AlignHCenter);
    subtitle->setWordWrap(true);
    heading->addWidget(title);
    heading->addWidget(subtitle);
    stack->addLayout(heading);

    auto* start = new QVBoxLayout;
    start->setSpacing(DesignStyle::points(12));
    auto* prompt =
        new DesignLabel(welcomeText(content_.prompt), FontSpec::style(TextStyle::body), secondaryTextStyle(), column);
    prompt->setObjectName(QStringLiteral("pinboards.welcome.prompt"));
    prompt->setAlignment(Qt::AlignHCenter);
    prompt->setWordWrap(true);
    start->addWidget(prompt);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(DesignStyle::points(16));
    buttons->addStretch(1);
    // buttons_ has two slots, so the content may carry at most two buttons.
    for (std::size_t i = 0; i < content_.buttons.size(); ++i) {
        const auto& spec = content_.buttons[i];
        QPushButton* button = nullptr;
        // A prominent button is made from its title alone; the symbol of the spec is used only by
        // the tinted kind.
        if (spec.prominent) {
            button = new BrandProminentButton(welcomeText(spec.title), column);
        } else {
            button = new TintedPushButton(welcomeText(spec.title), SystemColor::label, spec.symbol, column);
        }
        // The object name follows the position and not the title: index 0 is the create button,
        // any later one the join button. Reordering the content's buttons would therefore swap the
        // names.
        button->setObjectName(i == 0 ? QStringLiteral("pinboards.welcome.create")
                                     : QStringLiteral("pinboards.welcome.join"));
        button->setAccessibleName(welcomeText(spec.title));
        // The index is captured instead of the loop's reference, and content_ is read at the
        // moment of the press. onButton is also looked up then, so it can be set after
        // construction, and a press without a handler does nothing.
        connect(button, &QPushButton::clicked, this, [this, i] {
            if (onButton) onButton(content_.buttons[i]);
        });
        // Kept for button(index); the widget itself belongs to the column.
        buttons_[i] = button;
        buttons->addWidget(button);
    }
    buttons->addStretch(1);
    start->addLayout(buttons);
    stack->addLayout(start);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(0, DesignStyle::points(20), 0, 0);
    grid->setHorizontalSpacing(DesignStyle::points(20));
    for (std::size_t i = 0; i < content_.highlights.size(); ++i) {
        grid->addWidget(new FeatureHighlightTile(content_.highlights[i], column), 0, static_cast<int>(i));
        // Equal stretch for each column shares the width evenly among the highlights, however long
        // their texts are.
        grid->setColumnStretch(static_cast<int>(i), 1);
    }
    stack->addLayout(grid);
}

} // namespace velmora
