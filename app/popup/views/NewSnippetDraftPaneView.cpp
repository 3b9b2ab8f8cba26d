/*
 * Builds the pane for a new snippet: a glass surface that stacks a heading row, a hairline and the
 * edit section. The constructor sets up the structure with an empty title, and present fills in
 * the heading and the section and can be called again for another edit. Badge and title take their
 * colour from one shared function, so they follow the contrast setting together. The actions of
 * the latest present call are kept for the Escape action.
 */
#include "app/popup/views/NewSnippetDraftPaneView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLFont.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/GlassBackground.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/views/PaneEditSectionView.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The heading's colour: the secondary colour, or the settings' secondary text with increased contrast.
ForegroundStyle snippetPaneHeadingColour(const DesignEnvironment& environment) {
    if (environment.contrast == ColorSchemeContrast::increased) {
        return ForegroundStyle::of(SettingsTheme::secondaryText(environment.colorScheme, environment.contrast));
    }
    return ForegroundStyle::of(SystemColor::secondaryLabel);
}

QColor snippetPaneHeadingQColor(const QWidget* widget) {
    return DesignStyle::foreground(snippetPaneHeadingColour(DesignStyle::environmentOf(widget)), widget);
}

} // namespace

// The symbol on a circle of the heading colour at 12 %.
class NewSnippetDraftPaneView::HeadingBadge : public QWidget {
public:
    explicit HeadingBadge(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }
    void setSymbol(const std::string& symbol) {
        // Storing the name is enough, because the pixmap is fetched during painting.
        symbol_ = symbol;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Looked up on each paint, so a change of scheme or contrast needs a repaint but no stored
        // colour to refresh.
        const QColor ink = snippetPaneHeadingQColor(this);
        QColor disc = ink;
        disc.setAlphaF(0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(disc);
        painter.drawEllipse(QRectF(rect()));
        const QSize glyph(16, 16);
        // Centres the glyph: (28 - 16) / 2 = 6 pixels are left on each side.
        const QRect target(QPoint((width() - glyph.width()) / 2, (height() - glyph.height()) / 2), glyph);
        // The pixel ratio lets the symbol be rendered for the screen's real resolution, so it
        // stays sharp on a scaled display.
        painter.drawPixmap(target, SymbolIcons::pixmap(symbol_, glyph, ink, devicePixelRatioF()));
    }

private:
    std::string symbol_;
};

NewSnippetDraftPaneView::NewSnippetDraftPaneView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("detail-panel.new-snippet-pane"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    const DynamicColor opaque{{}, RGBAColor{0.946, 0.95, 0.954, 1.0}, srgbWhite(0.12)};
    auto* glass = new GlassBackground(GlassBackground::rectangle(), opaque, VLSurfaceLayer::content, {}, this);
    outer->addWidget(glass);

    auto* stack = new QVBoxLayout(glass);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    headingRow_ = new QWidget(glass);
    headingRow_->setObjectName(QStringLiteral("detail-panel.new-snippet-heading"));
    auto* row = new QHBoxLayout(headingRow_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    badge_ = new HeadingBadge(headingRow_);
    // Receives the colour function itself, not a resolved colour, which ties the title to the rule
    // the badge paints with.
    title_ = new DesignLabel(QString(), FontSpec::style(TextStyle::headline), snippetPaneHeadingColour, headingRow_);
    row->addWidget(badge_);
    row->addWidget(title_);
    row->addStretch(1);
    stack->addWidget(headingRow_);

    auto* divider = new QFrame(glass);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedHeight(1);
    QPalette line = divider->palette();
    QColor hairline = DesignStyle::resolve(SystemColor::label, this);
    hairline.setAlphaF(0.1);
    // A plain QFrame line is drawn in the WindowText colour, so the hairline is tinted through
    // that palette role.
    line.setColor(QPalette::WindowText, hairline);
    divider->setPalette(line);
    stack->addWidget(divider);

    section_ = new PaneEditSectionView(glass);
    // The only item with a stretch, so the section takes the height that the heading and the
    // divider leave.
    stack->addWidget(section_, 1);
}

void NewSnippetDraftPaneView::present(const PopupInlineEdit& edit, const PaneEditActions& actions,
                                      bool isScreenObscured) {
    // Kept as a copy because Escape can arrive long after this call; the section gets the same
    // actions, so both ways of cancelling reach the same callback.
    actions_ = actions;
    heading_ = NewSnippetDraftHeading::of(edit);
    badge_->setSymbol(heading_.symbol);
    title_->setText(QString::fromStdString(heading_.title));
    // The badge is only painted, so the row as a whole carries the heading's name for assistive
    // technologies.
    headingRow_->setAccessibleName(QString::fromStdString(heading_.title));
    section_->present(edit, actions, isScreenObscured);
}

void NewSnippetDraftPaneView::performEscapeAction() {
    // The callback may be unset, as it can be before the first present; Escape then does nothing.
    if (actions_.onCancel) actions_.onCancel();
}

} // namespace velmora
