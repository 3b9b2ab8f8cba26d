/*
 * Builds the detail pane's widgets once and refills them from a copied panel value each time
 * present is called. The copy in panel_ is the shared state: the apply steps read it without a
 * null check, so they may run only once present has stored one, and the buttons look up their
 * callbacks in it when clicked. Colours and symbol pixmaps depend on the current appearance, so
 * restyle redoes them on style changes without needing a new panel. The typed content view is the
 * exception to building up front: it is made when typed content is first shown, which is also when
 * the services become fixed.
 */
#include "app/popup/views/DetailPreviewPanelView.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/chrome/PopupStyles.hpp"
#include "app/popup/detail/DetailMetadata.hpp"
#include "app/popup/detail/DetailPaneHeading.hpp"
#include "app/popup/detail/DetailPreviewPanel.hpp"
#include "app/popup/views/DetailActionButton.hpp"
#include "app/popup/views/DetailTypedContentView.hpp"
#include "app/popup/views/PaneEditSectionView.hpp"
#include "app/popup/views/PaneScreenObscuredNotice.hpp"
#include "app/popup/views/PaneSelectableText.hpp"
#include "app/security/secrets/RedactedPreviewRule.hpp"
#include "platform/foundation/Text.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace velmora {

// One line of text that shortens itself with an ellipsis (at the end or in the middle)
// rather than widen the pane.
class DetailPaneElidedText final : public QWidget {
public:
    // The Ignored width policy keeps a long text from asking the layout for room. A caller that
    // wants the text's natural width, such as the metadata value, must replace the policy after
    // construction.
    DetailPaneElidedText(Qt::TextElideMode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    // A changed text also clears the tooltip, so a caller that wants one must set it after this
    // call. An unchanged text returns early and leaves the tooltip, geometry and painting alone.
    void setText(const QString& text) {
        if (text == text_) return;
        text_ = text;
        setAccessibleName(text);
        setToolTip(QString());
        updateGeometry();
        update();
    }
    const QString& text() const { return text_; }
    void setAlignment(Qt::Alignment alignment) { alignment_ = alignment; }
    // How the text shortens when it does not fit; the plain elision when none is given.
    using Fitting = std::function<QString(const QFontMetrics&, int width)>;
    // Functions cannot be compared, so this repaints on every call. The fitting gets only the
    // metrics and the width, not text_; the caller must give setText the same wording, because the
    // size hint and accessible name still come from text_.
    void setFitting(Fitting fitting) {
        fitting_ = std::move(fitting);
        update();
    }
    // A pixel more than the advance: eliding measures the painted extent, which can round up.
    QSize sizeHint() const override { return {fontMetrics().horizontalAdvance(text_) + 2, fontMetrics().height()}; }
    // Three ellipses wide whatever the text is, so a layout can squeeze the widget far below its
    // size hint and leave the shortening to paintEvent.
    QSize minimumSizeHint() const override { return {fontMetrics().horizontalAdvance(QStringLiteral("…")) * 3, fontMetrics().height()}; }

protected:
    bool event(QEvent* event) override {
        // The font the text is measured in can change once the widget is polished or moves screen.
        if (event->type() == QEvent::FontChange || event->type() == QEvent::Polish ||
            event->type() == QEvent::ScreenChangeInternal) {
            updateGeometry();
        }
        return QWidget::event(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        // The shortening is worked out from the current width at every paint, so a resize needs no
        // stored result to be refreshed. With a fitting set, mode_ plays no part.
        const QString shown = fitting_ ? fitting_(fontMetrics(), width()) : fontMetrics().elidedText(text_, mode_, width());
        painter.drawText(rect(), alignment_ | Qt::AlignVCenter, shown);
    }

private:
    Qt::TextElideMode mode_;
    Qt::Alignment alignment_ = Qt::AlignLeft;
    QString text_;
    Fitting fitting_;
};

namespace {

// The masked view shows at most this much of a secret clip's text; the rest is never laid out.
constexpr std::size_t paneMaskedTextLimit = 4000;

// Passes the length explicitly because a string_view need not end in a zero byte.
QString detailPaneQString(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

// The ink is resolved for the widget's environment at the time of the call, so the result goes
// stale when the appearance changes and has to be asked for again in restyle.
QColor paneSecondaryInk(const QWidget* widget, bool hierarchical = false) {
    return DesignStyle::foreground(VLGlassSecondaryText{hierarchical}.resolve(DesignStyle::environmentOf(widget)),
                                   widget);
}

// Starts from the widget's own palette so that the other roles survive. DetailPaneElidedText
// paints with WindowText, so that role must be among those set.
void paneSetInk(QWidget* widget, const QColor& ink) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, ink);
    palette.setColor(QPalette::Text, ink);
    widget->setPalette(palette);
}

// A hairline across the pane, in the current scheme's ink.
class PaneDivider final : public QWidget {
public:
    explicit PaneDivider(QWidget* parent) : QWidget(parent) { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QColor ink = palette().color(QPalette::WindowText);
        // This replaces the ink's alpha rather than scaling it, so the line has the same strength
        // even if the text colour is itself translucent.
        ink.setAlphaF(0.12);
        QPainter(this).fillRect(rect(), ink);
    }
};

// One metadata row: the label at its ideal size, a spacer, the symbol and the value.
class PaneMetadataRow final : public QWidget {
public:
    explicit PaneMetadataRow(QWidget* parent) : QWidget(parent) {
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(8);
        label_ = new QLabel(this);
        label_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption2)));
        label_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        layout->addWidget(label_);
        layout->addStretch(1);
        // The symbol and the value sit at the trailing edge; the value shortens when the row is short.
        icon_ = new QLabel(this);
        layout->addWidget(icon_);
        value_ = new DetailPaneElidedText(Qt::ElideMiddle, this);
        // Preferred makes the value ask for its full text width while the stretch before it takes
        // up the slack. It can still shrink to the three-ellipsis minimum, and then elides in the
        // middle.
        value_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        value_->setAlignment(Qt::AlignRight);
        value_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption2, FontWeight::medium)));
        layout->addWidget(value_);
    }

    // Keeps a copy of the row because restyle needs its tint and symbol again when the appearance
    // changes and no new row is given. Rows are reused for different values, so all that depends
    // on the row is set anew here.
    void apply(const DetailMetadata::Row& row) {
        row_ = row;
        label_->setText(QString::fromStdString(row.label));
        value_->setText(QString::fromStdString(row.value));
        setObjectName(QString::fromStdString(row.identifier));
        setAccessibleName(QString::fromStdString(row.accessibilityLabel()));
        restyle();
    }

    void restyle() {
        paneSetInk(label_, paneSecondaryInk(this));
        const QColor tint = row_.tint ? DesignStyle::resolve(*row_.tint, this) : QColor();
        // The untinted colour is read from this row's palette, not from value_'s. The value's
        // palette still holds the ink set last time, so reading it there would carry an old tint
        // over to a reused row.
        paneSetInk(value_, row_.tint ? tint : palette().color(QPalette::WindowText));
        // A hidden label takes no room in the layout, so a row without a symbol has its value
        // alone at the trailing edge.
        icon_->setVisible(!row_.symbol.empty());
        if (!row_.symbol.empty()) {
            const int size = SymbolIcons::symbolSize(value_->font());
            const QColor ink = row_.tint ? tint : DesignStyle::resolve(SystemColor::secondaryLabel, this);
            icon_->setPixmap(SymbolIcons::pixmap(row_.symbol, QSize(size, size), ink, devicePixelRatioF()));
        }
    }

    const DetailMetadata::Row& row() const { return row_; }
    QLabel* label() const { return label_; }
    DetailPaneElidedText* value() const { return value_; }

private:
    DetailMetadata::Row row_;
    QLabel* label_ = nullptr;
    QLabel* icon_ = nullptr;
    DetailPaneElidedText* value_ = nullptr;
};

// A plain function of one date, so that applyHeader can hand its address to
// DetailPaneHeading::make and the heading's date is worded by DetailMetadata::defaultDate.
std::string paneDateText(Date date) { return DetailMetadata::defaultDate(date); }

} // namespace

// The heading's icon disc: the accent at 0.12 behind the symbol in the accent.
class DetailPreviewPanelView::Disc final : public QWidget {
public:
    explicit Disc(QWidget* parent) : QWidget(parent) { setFixedSize(28, 28); }
    void apply(const std::string& symbol, const QColor& accent) {
        // Every present and restyle comes through here, so an unchanged symbol and accent skip the
        // repaint.
        if (symbol == symbol_ && accent == accent_) return;
        symbol_ = symbol;
        accent_ = accent;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = accent_;
        // Scales the accent's own alpha instead of replacing it: an opaque accent fills at 0.12,
        // one at 0.5 fills at 0.06.
        fill.setAlphaF(accent_.alphaF() * 0.12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawEllipse(QRectF(rect()));
        QFont font = DesignStyle::font(FontSpec{std::nullopt, 13, FontWeight::medium, false});
        const int size = SymbolIcons::symbolSize(font);
        const QPixmap pixmap = SymbolIcons::pixmap(symbol_, QSize(size, size), accent_, devicePixelRatioF());
        // Centres the symbol in the 28 by 28 disc; a symbol of side 16 would start at (28 - 16) /
        // 2 = 6 on both axes.
        painter.drawPixmap(QPoint((width() - size) / 2, (height() - size) / 2), pixmap);
    }

private:
    std::string symbol_;
    QColor accent_;
};

// The order of the addWidget calls is the order on screen. The builders must all have run before
// the closing restyle, which touches labels and buttons from the header, the content, the note and
// the metadata without checking them for null.
DetailPreviewPanelView::DetailPreviewPanelView(DetailPaneServices services, QWidget* parent)
    : QWidget(parent), services_(services) {
    setObjectName(identifier);
    setAccessibleName(QStringLiteral("Detail preview"));
    setFixedWidth(paneWidth);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    column->addWidget(new PaneDivider(this));
    editSection_ = new PaneEditSectionView(this);
    editSection_->hide();
    // The edit section and the content scroller both have stretch 1, but applyContent shows just
    // one of them at a time, so the visible one gets all the height the other sections leave over.
    column->addWidget(editSection_, 1);
    column->addWidget(buildContent(), 1);
    noteDivider_ = new PaneDivider(this);
    column->addWidget(noteDivider_);
    column->addWidget(buildNote());
    column->addWidget(new PaneDivider(this));
    metadata_ = new QWidget(this);
    metadata_->setObjectName(QStringLiteral("detail-panel.metadata"));
    metadataColumn_ = new QVBoxLayout(metadata_);
    metadataColumn_->setContentsMargins(12, 12, 12, 12);
    metadataColumn_->setSpacing(4);
    // The divider and heading get their parent here but no place in the column yet; applyMetadata
    // adds them once the first metadata rows exist, so that they come below those rows.
    informationDivider_ = new PaneDivider(metadata_);
    informationHeading_ = new QLabel(QString::fromUtf8(DetailMetadata::informationHeading.data()), metadata_);
    informationHeading_->setObjectName(QString::fromUtf8(DetailMetadata::informationHeadingIdentifier.data()));
    informationHeading_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption2, FontWeight::semibold)));
    column->addWidget(metadata_);
    // Comes last because it needs every section built. No panel is stored yet, so restyle leaves
    // the heading alone on this call.
    restyle();
}

// Defined here because destroying the unique_ptr needs the complete DetailPreviewPanel, which the
// header only declares.
DetailPreviewPanelView::~DetailPreviewPanelView() = default;

// The cutoff is the creation of the typed view, which is given services_ when it is constructed.
// Clips shown masked or obscured before that do not close it.
void DetailPreviewPanelView::setServices(DetailPaneServices services) {
    if (typed_ == nullptr) services_ = services;
}

QToolButton* DetailPreviewPanelView::iconButton(const char* title, const char* symbol, const char* help,
                                                const char* id) {
    auto* button = new QToolButton(this);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    button->setText(QString::fromUtf8(title));
    button->setAccessibleName(QString::fromUtf8(title));
    button->setToolTip(QString::fromUtf8(help));
    button->setObjectName(QString::fromUtf8(id));
    // Only the symbol's name is stored here. The icon needs an ink from the current appearance, so
    // restyle reads this property back and makes it; a button missing from restyle's list would
    // stay without an icon.
    button->setProperty("paneSymbol", QString::fromUtf8(symbol));
    button->setFixedSize(PopupStyles::hitTargetMinimum, PopupStyles::hitTargetMinimum);
    // Reachable with Tab, but a click does not take the keyboard focus away from where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

QWidget* DetailPreviewPanelView::buildHeader() {
    header_ = new QWidget(this);
    header_->setObjectName(QStringLiteral("detail-panel.header"));
    auto* row = new QHBoxLayout(header_);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(6);
    disc_ = new Disc(header_);
    row->addWidget(disc_);
    auto* lines = new QVBoxLayout();
    lines->setSpacing(2);
    lines->setContentsMargins(0, 0, 0, 0);
    title_ = new DetailPaneElidedText(Qt::ElideRight, header_);
    title_->setObjectName(QStringLiteral("detail-panel.title"));
    title_->setFont(DesignStyle::font(FontSpec::style(TextStyle::headline)));
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // An explicit minimum takes precedence over minimumSizeHint, so the title keeps at least 40
    // however much the trailing widgets ask for.
    title_->setMinimumWidth(40);
    lines->addWidget(title_);
    date_ = new DetailPaneElidedText(Qt::ElideRight, header_);
    date_->setObjectName(QStringLiteral("detail-panel.date"));
    date_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption)));
    date_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    lines->addWidget(date_);
    row->addLayout(lines, 1);
    caption_ = new DetailPaneElidedText(Qt::ElideMiddle, header_);
    caption_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption)));
    // The source gives way to the title: at most a third of the row, shortened in the middle.
    caption_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // The cap is a fixed 80, out of the 341 that remain of the pane's 365 after the two side
    // margins of 12.
    caption_->setMaximumWidth(80);
    row->addWidget(caption_);
    pin_ = new QLabel(header_);
    pin_->setObjectName(QStringLiteral("detail-panel.pinned"));
    pin_->setAccessibleName(QStringLiteral("Pinned"));
    row->addWidget(pin_);
    lock_ = new QLabel(header_);
    lock_->setObjectName(QStringLiteral("detail-panel.secure"));
    lock_->setAccessibleName(QStringLiteral("Encrypted"));
    row->addWidget(lock_);
    // The copies end in a zero byte, and they need to live only through the iconButton call, which
    // converts its arguments to QString. The constants passed directly through data() must end in
    // a zero byte themselves.
    const std::string editHelp(DetailPaneHeading::editHelp);
    const std::string closeTitle(DetailPaneHeading::closeTitle);
    const std::string closeHelp(DetailPaneHeading::closeHelp);
    const std::string closeID(DetailPaneHeading::closeIdentifier);
    editButton_ = iconButton("Edit", DetailPaneHeading::editSymbol.data(), editHelp.c_str(),
                             DetailPaneHeading::editIdentifier.data());
    closeButton_ = iconButton(closeTitle.c_str(), DetailPaneHeading::closeSymbol.data(), closeHelp.c_str(),
                              closeID.c_str());
    row->addWidget(editButton_);
    row->addWidget(closeButton_);
    // The callback is looked up in panel_ at click time, so each present takes effect without
    // reconnecting, and a click before the first present or without a callback does nothing.
    connect(editButton_, &QToolButton::clicked, this, [this] {
        if (panel_ && panel_->onEdit) panel_->onEdit();
    });
    connect(closeButton_, &QToolButton::clicked, this, [this] {
        if (panel_ && panel_->onClose) panel_->onClose();
    });
    return header_;
}

QWidget* DetailPreviewPanelView::buildContent() {
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("detail-panel.content"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The inner widget follows the viewport's width, which is what makes the masked text wrap;
    // with the horizontal bar off, wider content could not be scrolled to.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(scroll_);
    contentColumn_ = new QVBoxLayout(inner);
    contentColumn_->setContentsMargins(12, 12, 12, 12);
    contentColumn_->setSpacing(8);

    // This button and the reveal button below share one object name and one callback, as the two
    // faces of a single toggle. applyContent shows at most one of them, so a lookup by name must
    // also look at visibility.
    hideValue_ = new DetailActionButton("Hide Value", "eye.slash", "Hide secret value", "detail-panel.toggle-reveal",
                                        inner);
    connect(hideValue_, &QPushButton::clicked, this, [this] {
        if (panel_ && panel_->onToggleReveal) panel_->onToggleReveal();
    });
    contentColumn_->addWidget(hideValue_, 0, Qt::AlignLeft);

    masked_ = new QWidget(inner);
    masked_->setObjectName(QStringLiteral("detail-panel.secret-masked"));
    masked_->setAccessibleName(QStringLiteral("Contains a detected secret; the secret is hidden"));
    auto* maskedColumn = new QVBoxLayout(masked_);
    maskedColumn->setContentsMargins(0, 0, 0, 0);
    maskedColumn->setSpacing(8);
    maskedIcon_ = new QLabel(masked_);
    maskedColumn->addWidget(maskedIcon_);
    maskedText_ = new QLabel(masked_);
    maskedText_->setWordWrap(true);
    // Without this QLabel would guess the format, and a clip that looks like markup would be
    // rendered as rich text instead of shown literally.
    maskedText_->setTextFormat(Qt::PlainText);
    maskedText_->setFont(DesignStyle::font(FontSpec::style(TextStyle::body).withMonospaced()));
    maskedColumn->addWidget(maskedText_);
    contentColumn_->addWidget(masked_);

    maskedReveal_ = new DetailActionButton("Reveal Value", "eye", "Reveal secret value", "detail-panel.toggle-reveal",
                                           inner);
    connect(maskedReveal_, &QPushButton::clicked, this, [this] {
        if (panel_ && panel_->onToggleReveal) panel_->onToggleReveal();
    });
    contentColumn_->addWidget(maskedReveal_, 0, Qt::AlignLeft);

    obscured_ = new PaneScreenObscuredNotice(inner);
    contentColumn_->addWidget(obscured_);
    // Takes up the spare height so that short content stays at the top of the scroller.
    contentColumn_->addStretch(1);
    scroll_->setWidget(inner);
    // The scroll area turns on its content's background fill when given it. The pane's own fill
    // shows through instead: a filled content widget drawn through the pane's fade-in comes out
    // as a hole in the translucent window, black where no compositor draws what lies behind.
    inner->setAutoFillBackground(false);
    return scroll_;
}

// Needs buildContent to have run, because the new view becomes a child of the scroller's inner
// widget. Index 1 relies on hideValue_ being the first item; the masked view then moves to index
// 2.
void DetailPreviewPanelView::ensureTypedView() {
    if (typed_ != nullptr) return;
    typed_ = new DetailTypedContentView(services_, scroll_->widget());
    // Under the Hide Value button, above the masked view's place.
    contentColumn_->insertWidget(1, typed_, 1);
}

QWidget* DetailPreviewPanelView::buildNote() {
    noteSection_ = new QWidget(this);
    noteSection_->setObjectName(QStringLiteral("detail-panel.note"));
    auto* column = new QVBoxLayout(noteSection_);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(4);
    auto* row = new QHBoxLayout();
    row->setSpacing(6);
    noteIcon_ = new QLabel(noteSection_);
    row->addWidget(noteIcon_);
    noteLabel_ = new QLabel(QStringLiteral("Note"), noteSection_);
    noteLabel_->setFont(DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold)));
    row->addWidget(noteLabel_);
    row->addStretch(1);
    const std::string title(DetailPaneHeading::editNoteTitle);
    editNoteButton_ = iconButton(title.c_str(), DetailPaneHeading::editSymbol.data(), title.c_str(),
                                 DetailPaneHeading::editNoteIdentifier.data());
    // iconButton makes its buttons children of the pane; as a child of the note section this one
    // hides together with it.
    editNoteButton_->setParent(noteSection_);
    connect(editNoteButton_, &QToolButton::clicked, this, [this] {
        if (panel_ && panel_->onEditNote) panel_->onEditNote();
    });
    row->addWidget(editNoteButton_);
    column->addLayout(row);
    noteText_ = new PaneSelectableText(noteSection_);
    noteText_->setObjectName(QStringLiteral("detail-panel.note-text"));
    column->addWidget(noteText_);
    return noteSection_;
}

void DetailPreviewPanelView::present(const DetailPreviewPanel& panel) {
    // Compared before panel_ is replaced, since afterwards the old clip is gone. On the first call
    // panel_ is null, which counts as different content.
    const bool sameContent = panel_ && panel_->item.id == panel.item.id && panel_->item.content == panel.item.content;
    // The copy is complete before the old panel is destroyed, so a caller may pass the pane's own
    // panel back in. From here on the steps must read panel_ and not the parameter, which could
    // then refer to the destroyed one.
    panel_ = std::make_unique<DetailPreviewPanel>(panel);
    if (!sameContent) {
        trimmedContent_ = Text::trimmingSpacesAndNewlines(panel_->item.content);
        // Only dropped here and filled by applyContent when the clip is shown masked. Toggling the
        // reveal on the same clip keeps it, so the scan for secrets is not repeated.
        maskedContent_.reset();
    }
    // The sections change one after another, and with updates off the pane paints only the
    // finished state. A return added before updates are turned on again would leave the pane
    // without repaints.
    setUpdatesEnabled(false);
    applyHeader();
    applyContent();
    applyNote();
    applyMetadata();
    setUpdatesEnabled(true);
}

// Only one action runs: cancelling an edit does not also close the pane. If there are edit actions
// without an onCancel, it goes on to onClose, and with neither callback nothing happens.
void DetailPreviewPanelView::performEscape() {
    if (!panel_) return;
    if (panel_->editActions && panel_->editActions->onCancel) {
        panel_->editActions->onCancel();
    } else if (panel_->onClose) {
        panel_->onClose();
    }
}

void DetailPreviewPanelView::setTrailingCornerRadius(double radius) {
    trailingRadius_ = radius;
    update();
}

// Also called from restyle, because the heading's accent, pin and lock colours are chosen from the
// colour scheme and contrast in effect now. panel_ must be set.
void DetailPreviewPanelView::applyHeader() {
    const DesignEnvironment environment = DesignStyle::environmentOf(this);
    const DetailPaneHeading heading =
        DetailPaneHeading::make(*panel_, environment.colorScheme, environment.contrast, &paneDateText);
    disc_->apply(heading.icon, DesignStyle::toQColor(heading.accent));
    title_->setText(QString::fromStdString(heading.title));
    // Has to follow setText, which clears the tooltip whenever the title changes.
    title_->setToolTip(QString::fromStdString(heading.title));
    date_->setText(QString::fromStdString(heading.dateText));
    caption_->setVisible(heading.trailingCaption.has_value());
    caption_->setText(QString::fromStdString(heading.trailingCaption.value_or("")));
    // A source shortens as a whole part at a time, never through its parentheses.
    caption_->setFitting([heading](const QFontMetrics& metrics, int width) {
        // This runs at each paint, after applyHeader has returned, so the heading is captured by
        // value. The metrics are valid only during the call, which is as long as measure and elide
        // live.
        const auto measure = [&metrics](const std::string& text) {
            return static_cast<double>(metrics.horizontalAdvance(QString::fromStdString(text)));
        };
        const auto elide = [&metrics](const std::string& text, double room) {
            // The cast drops the fraction, so the elided text is fitted to no more than the room
            // given: 57.9 becomes 57.
            return metrics.elidedText(QString::fromStdString(text), Qt::ElideMiddle, static_cast<int>(room)).toStdString();
        };
        return QString::fromStdString(heading.fittedTrailingCaption(width, measure, elide));
    });
    caption_->setObjectName(QString::fromStdString(heading.trailingCaptionIdentifier));
    const int markSize = SymbolIcons::symbolSize(caption_->font());
    pin_->setVisible(heading.showsPin);
    if (heading.showsPin) {
        pin_->setPixmap(SymbolIcons::pixmap(DetailPaneHeading::pinSymbol, QSize(markSize, markSize),
                                            DesignStyle::toQColor(heading.pinColor), devicePixelRatioF()));
    }
    lock_->setVisible(heading.showsLock);
    if (heading.showsLock) {
        lock_->setPixmap(SymbolIcons::pixmap(DetailPaneHeading::lockSymbol, QSize(markSize, markSize),
                                             DesignStyle::toQColor(heading.lockColor), devicePixelRatioF()));
    }
    header_->setAccessibleName(QString::fromStdString(heading.accessibilityLabel));
    editButton_->setVisible(heading.showsEdit);
    closeButton_->setVisible(heading.showsClose);
}

// Picks between the open edit, the typed view, the masked view and the obscured notice. An edit
// needs both inlineEdit and editActions; with only one of them the normal content is shown.
void DetailPreviewPanelView::applyContent() {
    const DetailPreviewPanel& panel = *panel_;
    const bool editing = panel.inlineEdit && panel.editActions;
    editSection_->setVisible(editing);
    scroll_->setVisible(!editing);
    if (editing) {
        editSection_->present(*panel.inlineEdit, *panel.editActions, panel.isScreenObscured);
        // The widgets inside the hidden scroller are left as they were; the next present without
        // an edit sets their visibility again.
        return;
    }
    const auto outcome = panel.contentOutcome();
    const bool canToggle = static_cast<bool>(panel.onToggleReveal);
    // The keyboard stays on the reveal toggle as it turns from one button into the other,
    // instead of moving on to whatever comes next in the popup.
    const bool toggleHadFocus = maskedReveal_->hasFocus() || hideValue_->hasFocus();
    masked_->setVisible(outcome == DetailPreviewPanel::ContentOutcome::masked);
    maskedReveal_->setVisible(outcome == DetailPreviewPanel::ContentOutcome::masked && canToggle);
    hideValue_->setVisible(outcome == DetailPreviewPanel::ContentOutcome::typed && panel.isSecret &&
                           !panel.isScreenObscured && canToggle);
    if (toggleHadFocus) {
        // isVisibleTo ignores whether the pane itself is on screen yet, where isVisible would be
        // false for every child of a hidden pane. If neither button is shown now, the focus is not
        // put back.
        if (maskedReveal_->isVisibleTo(this)) maskedReveal_->setFocus(Qt::OtherFocusReason);
        else if (hideValue_->isVisibleTo(this)) hideValue_->setFocus(Qt::OtherFocusReason);
    }
    obscured_->setVisible(outcome == DetailPreviewPanel::ContentOutcome::screenObscured);
    if (outcome == DetailPreviewPanel::ContentOutcome::masked) {
        if (!maskedContent_) {
            // The stored text, not trimmed, with every secret the scanner finds masked (whole
            // when the redaction can replace nothing).
            std::string masked = RedactedPreviewRule::maskedSecretText(panel.item.content);
            // The limit counts UTF-8 bytes, not characters, and a text of exactly 4000 is left
            // whole. Masking has to come before the cut: cutting first could leave the front part
            // of a secret that the scanner no longer recognises.
            if (masked.size() > paneMaskedTextLimit) {
                // Steps back while the byte at the cut is a UTF-8 continuation byte, so no
                // character is split. With a three-byte character at bytes 3999 to 4001, byte 4000
                // is a continuation and 3999 is the lead byte, so end becomes 3999 and the whole
                // character is dropped.
                std::size_t end = paneMaskedTextLimit;
                while (end > 0 && (static_cast<unsigned char>(masked[end]) & 0xC0) == 0x80) --end;
                masked = masked.substr(0, end) + "\u2026";
            }
            maskedContent_ = std::move(masked);
        }
        maskedText_->setText(detailPaneQString(*maskedContent_));
    }
    if (outcome == DetailPreviewPanel::ContentOutcome::typed) {
        ensureTypedView();
        typed_->setVisible(true);
        typed_->present(panel, trimmedContent_);
    } else if (typed_ != nullptr) {
        typed_->setVisible(false);
    }
}

// Hides the note while an edit is open, by the same test as applyContent; the two must agree, or
// the note would appear beside the edit section. The divider goes with the section so that no
// stray line is left.
void DetailPreviewPanelView::applyNote() {
    const DetailPreviewPanel& panel = *panel_;
    const bool editing = panel.inlineEdit && panel.editActions;
    const auto note = DetailPaneHeading::visibleNote(panel);
    const bool shows = !editing && note.has_value();
    noteDivider_->setVisible(shows);
    noteSection_->setVisible(shows);
    if (!shows) return;
    editNoteButton_->setVisible(static_cast<bool>(panel.onEditNote));
    PaneSelectableText::Record record;
    record.text = *note;
    record.style = PaneTextStyle::callout;
    record.isSecondary = false;
    record.onCopy = panel.onCopyText;
    record.onKeyboardChange = panel.onPaneTextKeyboard;
    noteText_->apply(record);
}

void DetailPreviewPanelView::applyMetadata() {
    const DetailMetadata metadata = DetailMetadata::make(*panel_);
    // Grows the row list to fit but never shrinks it. After five values, a clip with three hides
    // the last two rows, and a later one with five shows them again without creating anything.
    auto fill = [this](std::vector<QWidget*>& rows, const std::vector<DetailMetadata::Row>& values, int at) {
        while (rows.size() < values.size()) {
            auto* row = new PaneMetadataRow(metadata_);
            // Each new row goes directly after its group's existing ones. With two metadata rows a
            // third enters at index 2 and pushes the information group down.
            metadataColumn_->insertWidget(at + static_cast<int>(rows.size()), row);
            rows.push_back(row);
        }
        for (std::size_t index = 0; index < rows.size(); ++index) {
            // The header cannot name PaneMetadataRow, which is local to this file, so the lists
            // hold plain widgets. The cast holds because this lambda is the only place that adds
            // to them.
            auto* row = static_cast<PaneMetadataRow*>(rows[index]);
            row->setVisible(index < values.size());
            if (index < values.size()) row->apply(values[index]);
        }
    };
    fill(metadataRows_, metadata.rows, 0);
    // The information group sits after every metadata row built so far.
    if (metadataColumn_->indexOf(informationDivider_) < 0) {
        // Runs once: indexOf is negative only until the divider has been added to the column.
        metadataColumn_->addSpacing(4);
        metadataColumn_->addWidget(informationDivider_);
        metadataColumn_->addSpacing(4);
        metadataColumn_->addWidget(informationHeading_);
    }
    const bool hasInformation = !metadata.information.empty();
    informationDivider_->setVisible(hasInformation);
    informationHeading_->setVisible(hasInformation);
    // The start is looked up on each call because new metadata rows move the heading. With three
    // rows the heading has index 6 and the information rows start at 7; after a fourth row they
    // start at 8.
    fill(informationRows_, metadata.information, metadataColumn_->indexOf(informationHeading_) + 1);
}

// Sets palettes on child widgets only. Changing the pane's own palette here could send another
// style change to changeEvent and start this over.
void DetailPreviewPanelView::restyle() {
    const QColor secondary = paneSecondaryInk(this);
    const QColor secondaryHierarchical = paneSecondaryInk(this, true);
    paneSetInk(date_, secondary);
    paneSetInk(caption_, secondary);
    paneSetInk(noteLabel_, secondaryHierarchical);
    paneSetInk(informationHeading_, secondary);
    paneSetInk(maskedText_, palette().color(QPalette::WindowText));
    const int noteIconSize = SymbolIcons::symbolSize(noteLabel_->font());
    noteIcon_->setPixmap(SymbolIcons::pixmap(DetailPaneHeading::noteSymbol, QSize(noteIconSize, noteIconSize),
                                             secondaryHierarchical, devicePixelRatioF()));
    const QFont keyFont = DesignStyle::font(FontSpec{std::nullopt, 20, FontWeight::medium, false});
    const int keySize = SymbolIcons::symbolSize(keyFont);
    maskedIcon_->setPixmap(
        SymbolIcons::pixmap("key.slash.fill", QSize(keySize, keySize), secondary, devicePixelRatioF()));
    const QFont buttonFont = DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold));
    const int buttonIconSize = SymbolIcons::symbolSize(buttonFont);
    for (QToolButton* button : {editButton_, closeButton_, editNoteButton_}) {
        button->setIcon(SymbolIcons::icon(button->property("paneSymbol").toString().toStdString(),
                                          secondaryHierarchical));
        button->setIconSize(QSize(buttonIconSize, buttonIconSize));
    }
    // Hidden rows are included and use the row they were last given; apply restyles them again
    // before they show new values.
    for (QWidget* row : metadataRows_) static_cast<PaneMetadataRow*>(row)->restyle();
    for (QWidget* row : informationRows_) static_cast<PaneMetadataRow*>(row)->restyle();
    if (panel_) applyHeader();
}

void DetailPreviewPanelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool dark = DesignStyle::colorSchemeOf(this) == ColorScheme::dark;
    const QColor fill = dark ? QColor::fromRgbF(1, 1, 1, 0.12) : QColor::fromRgbF(0.946f, 0.95f, 0.954f, 1.0f);
    QPainterPath shape;
    // QRectF's right and bottom are the true edges, 365 for a pane 365 wide, where QRect's would
    // be 364 and leave a gap.
    const QRectF area(rect());
    if (trailingRadius_ > 0) {
        // Square on the list's side, rounded where the window's corners are.
        const double r = trailingRadius_;
        shape.moveTo(area.topLeft());
        shape.lineTo(area.right() - r, area.top());
        // Qt measures arc angles counter-clockwise from three o'clock, so the negative sweep runs
        // clockwise from the top to the right side. With a radius of 10 on a 365 wide pane, the
        // top line ends at 355 and the arc's box spans 345 to 365.
        shape.arcTo(QRectF(area.right() - 2 * r, area.top(), 2 * r, 2 * r), 90, -90);
        shape.lineTo(area.right(), area.bottom() - r);
        shape.arcTo(QRectF(area.right() - 2 * r, area.bottom() - 2 * r, 2 * r, 2 * r), 0, -90);
        shape.lineTo(area.bottomLeft());
        shape.closeSubpath();
    } else {
        shape.addRect(area);
    }
    painter.fillPath(shape, fill);
}

void DetailPreviewPanelView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A change event can arrive before the constructor has built the header, when restyle would
    // follow null child pointers.
    if (DesignStyle::isRestyleEvent(event) && header_ != nullptr) {
        restyle();
        update();
    }
}

} // namespace velmora
