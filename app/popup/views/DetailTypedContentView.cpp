/*
 * Shows a clip as one of seven typed pages (image, file, colour, link, JSON, code or plain text).
 * The view picks a kind for the clip, keeps the current page while the kind stays the same, and
 * passes each render on to that page's show. Pages that load or format in the background hand a
 * shared ticket to a coroutine; moving to another clip or destroying the page cancels it, and a
 * late result is then dropped. Text goes through a slot that ignores repeated renders of the same
 * clip, and decoded detail pictures are kept in one cache shared by all views, keyed by clip id.
 */
#include "app/popup/views/DetailTypedContentView.hpp"

#include "app/crypto/storage/ClipPayloadFileReader.hpp"
#include "app/crypto/thumbnails/FileThumbnailProvider.hpp"
#include "app/crypto/thumbnails/FileThumbnailStore.hpp"
#include "app/design/DesignColor.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/desktop/WebURLOpenPolicy.hpp"
#include "app/model/classification/CodeLanguageDetector.hpp"
#include "app/model/color/RGBAColor.hpp"
#include "app/popup/FileTypeIcon.hpp"
#include "app/popup/PopupClipPayload.hpp"
#include "app/popup/PopupHistory.hpp"
#include "app/popup/RowShapeClassification.hpp"
#include "app/popup/views/DetailActionButton.hpp"
#include "app/popup/views/PaneSelectableText.hpp"
#include "app/popup/views/PopupRowImageLoader.hpp"
#include "app/popup/views/QtRowThumbnailDecoder.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/foundation/Logger.hpp"
#include "platform/foundation/LruCache.hpp"
#include "platform/foundation/ProcessInfo.hpp"
#include "platform/foundation/UrlComponents.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ResumeOn.hpp"

#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>

namespace velmora {

namespace {

using TypedContentKind = DetailPreviewPanel::ContentKind;

// --- shared pieces ------------------------------------------------------------------------

LruCache<std::string, QImage>& typedContentImageCache() {
    // A function-local static is built at first use and then shared by every view in the process,
    // so a clip shown again, even in a new pane, needs no second read or decode. Both a number of
    // pictures and a total cost bound it.
    static LruCache<std::string, QImage> cache(DetailTypedContentView::detailImageCountLimit,
                                               DetailTypedContentView::detailImageCostLimit);
    return cache;
}

// Whether a load begun for one clip still belongs to the clip shown. Read on the
// background executor too.
struct TypedContentTicket {
    // Atomic because the UI side sets it while a decode or a JSON print may be reading it on
    // another thread. It goes from false to true and is not set back: a new load gets a new ticket
    // instead.
    std::atomic<bool> cancelled{false};
};

// Cancels the load that held the old ticket, then stores a new one and returns a copy for the
// coroutine to carry. The old coroutine has its own reference to the old ticket, so the flag it
// checks stays alive after the page has let go of it.
std::shared_ptr<TypedContentTicket> renewTypedContentTicket(std::shared_ptr<TypedContentTicket>& ticket) {
    if (ticket) ticket->cancelled = true;
    ticket = std::make_shared<TypedContentTicket>();
    return ticket;
}

// Leaves the owner with no ticket at all, so a comparison with a running load's ticket fails as
// well as the flag being set. Does nothing harmful when no load was started.
void cancelTypedContentTicket(std::shared_ptr<TypedContentTicket>& ticket) {
    if (ticket) ticket->cancelled = true;
    ticket.reset();
}

ForegroundStyle typedContentSecondaryText(const DesignEnvironment& environment) {
    return VLGlassSecondaryText{false}.resolve(environment);
}

// An accent as drawn: its stronger variant with increased contrast.
QColor typedContentAccent(const DynamicColor& accent, const QWidget* widget) {
    const DesignEnvironment environment = DesignStyle::environmentOf(widget);
    if (environment.contrast == ColorSchemeContrast::increased) {
        return DesignStyle::toQColor(VLAccent::highContrast(accent, environment.colorScheme));
    }
    return DesignStyle::toQColor(accent.resolve(environment.colorScheme));
}

QColor withTypedContentAlpha(QColor color, double alpha) {
    // Scales the alpha the colour already has instead of replacing it: a colour at alpha 0.6 asked
    // for 0.5 ends at 0.3.
    color.setAlphaF(color.alphaF() * alpha);
    return color;
}

QColor typedContentSecondaryFill(const QWidget* widget, double opacity) {
    return withTypedContentAlpha(DesignStyle::resolve(SystemColor::secondaryLabel, widget), opacity);
}

// The last component of a path, a trailing "/" ignored.
std::string typedContentLastPathComponent(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    const auto slash = path.rfind('/');
    // A lone "/" is returned whole, since cutting after its slash would leave an empty name.
    // Otherwise "/a/b/" has become "/a/b" by now and gives "b", and a name without a slash comes
    // back unchanged.
    if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
    return std::string(path.substr(slash + 1));
}

// Text on one line (elided as asked) or on at most `maxLines` lines, the last elided.
class TypedContentElidedLabel : public DesignLabel {
public:
    TypedContentElidedLabel(FontSpec font, StyleSource style, int maxLines, Qt::TextElideMode mode, QWidget* parent)
        : DesignLabel({}, font, std::move(style), parent) {
        setMinimumWidth(0);
        setShape(maxLines, mode);
    }

    // Can be called again for each clip, as the link page does when a heading goes from two lines
    // to one. The height may depend on the new shape, so the layout is asked to measure again as
    // well as the label to repaint.
    void setShape(int maxLines, Qt::TextElideMode mode) {
        maxLines_ = std::max(1, maxLines);
        mode_ = mode;
        // Ignored horizontally: the label takes whatever width the layout has, so a long title is
        // elided instead of widening the pane. With more than one line the height follows from
        // that width, which the policy has to announce.
        QSizePolicy policy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        policy.setHeightForWidth(maxLines_ > 1);
        setSizePolicy(policy);
        updateGeometry();
        update();
    }

    QSize sizeHint() const override {
        return {fontMetrics().horizontalAdvance(text()), fontMetrics().height()};
    }
    QSize minimumSizeHint() const override { return {0, fontMetrics().height()}; }
    bool hasHeightForWidth() const override { return maxLines_ > 1; }
    int heightForWidth(int width) const override {
        // Runs the same line breaking as the painting, so the reserved height fits what is drawn:
        // two lines at a line spacing of 18 ask for 36.
        return static_cast<int>(lines(width).size()) * fontMetrics().lineSpacing();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setFont(font());
        painter.setPen(textColor());
        const auto shown = lines(width());
        int y = 0;
        for (const QString& line : shown) {
            painter.drawText(QRect(0, y, width(), fontMetrics().height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += fontMetrics().lineSpacing();
        }
    }

private:
    // Breaks the text for a given width and never returns an empty list. heightForWidth and
    // paintEvent both rely on it, so a change to the breaking here reaches measuring and drawing
    // together.
    std::vector<QString> lines(int width) const {
        const QFontMetrics metrics = fontMetrics();
        // The one-line case needs no text layout. It also catches a width of zero or less, which a
        // label can have before its first layout and which would give the line breaker nothing to
        // work with.
        if (maxLines_ <= 1 || width <= 0) return {metrics.elidedText(text(), mode_, std::max(width, 0))};
        std::vector<QString> result;
        QTextLayout layout(text(), font());
        layout.beginLayout();
        while (static_cast<int>(result.size()) < maxLines_) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            // The last allowed line takes all the text from its start, not just what fits, and is
            // then elided. With two lines allowed, a long title shows its first line as broken and
            // the whole remainder, cut with an ellipsis, on the second.
            if (static_cast<int>(result.size()) == maxLines_ - 1) {
                result.push_back(metrics.elidedText(text().mid(line.textStart()), mode_, width));
                break;
            }
            // A broken line still includes the space it was broken at; trimming keeps that out of
            // the drawn text.
            result.push_back(text().mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        // At least one line, even if the layout produced none, so that the label does not ask for
        // a height of zero.
        if (result.empty()) result.push_back(QString());
        return result;
    }

    int maxLines_ = 1;
    Qt::TextElideMode mode_ = Qt::ElideRight;
};

// A capsule badge: caption text in the accent on the accent at 0.15.
class TypedContentCapsuleBadge : public QWidget {
public:
    explicit TypedContentCapsuleBadge(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    void setBadge(const QString& text, DynamicColor accent) {
        text_ = text;
        accent_ = accent;
        // The text is painted by hand, so without this name assistive tools would have nothing to
        // read from the badge.
        setAccessibleName(text);
        updateGeometry();
        update();
    }
    QString text() const { return text_; }
    QSize sizeHint() const override {
        const QFontMetrics metrics(badgeFont());
        // The text is drawn centred, so the extra size becomes padding: 6 on the left and right, 2
        // above and below.
        return {metrics.horizontalAdvance(text_) + 12, metrics.height() + 4};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = typedContentAccent(accent_, this);
        QPainterPath capsule;
        // A corner radius of half the height turns the short sides into half circles, whatever the
        // font size.
        capsule.addRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
        painter.fillPath(capsule, withTypedContentAlpha(accent, 0.15));
        painter.setFont(badgeFont());
        painter.setPen(accent);
        painter.drawText(rect(), Qt::AlignCenter, text_);
    }
    bool event(QEvent* event) override {
        // A restyle can change the font as well as the colours, so the fixed size, which is
        // computed from the font, is asked for again before the repaint.
        if (DesignStyle::isRestyleEvent(event)) {
            updateGeometry();
            update();
        }
        return QWidget::event(event);
    }

private:
    static QFont badgeFont() { return DesignStyle::font(FontSpec::style(TextStyle::caption, FontWeight::semibold)); }
    QString text_;
    DynamicColor accent_{};
};

// A block on a faint rounded background (corner 6, the secondary colour at 0.06),
// its child inset 8 points.
class TypedContentTintedBlock : public QWidget {
public:
    explicit TypedContentTintedBlock(QWidget* parent) : QWidget(parent) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(8, 8, 8, 8);
        layout->setSpacing(0);
    }
    // The cast holds because the constructor installed a QVBoxLayout. Adding the child also makes
    // this block its Qt parent, and so its owner.
    void setChild(QWidget* child) { static_cast<QVBoxLayout*>(layout())->addWidget(child); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 6, 6);
        painter.fillPath(shape, typedContentSecondaryFill(this, 0.06));
    }
};

// One run of read-only clip text: applied again only when what it shows changes, so
// that a render of the same clip keeps the reader's selection and scroll position.
class TypedContentTextSlot {
public:
    // The text view belongs to its Qt parent; the slot keeps a plain pointer and must not outlive
    // that parent. Pages hold their slots as members, which go before QWidget deletes the
    // children.
    TypedContentTextSlot(PaneTextStyle style, bool secondary, QWidget* parent)
        : view_(new PaneSelectableText(parent)), style_(style), secondary_(secondary) {}

    PaneSelectableText* view() const { return view_; }
    const std::string& text() const { return text_; }

    void show(const DetailPreviewPanel& panel, const std::string& text) {
        // The applied_ flag is there for the first call. The remembered id and text start empty,
        // so a first record with both empty would otherwise look like a repeat and the style would
        // never reach the view.
        if (applied_ && itemID_ == panel.item.id && text_ == text) return;
        applied_ = true;
        itemID_ = panel.item.id;
        text_ = text;
        PaneSelectableText::Record record;
        record.text = text;
        record.style = style_;
        record.isSecondary = secondary_;
        record.onCopy = panel.onCopyText;
        record.onKeyboardChange = panel.onPaneTextKeyboard;
        view_->apply(record);
    }

private:
    PaneSelectableText* view_;
    PaneTextStyle style_;
    bool secondary_;
    bool applied_ = false;
    std::string itemID_;
    std::string text_;
};

QVBoxLayout* typedContentColumn(QWidget* page, int spacing, Qt::Alignment alignment = {}) {
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    if (alignment) column->setAlignment(alignment);
    return column;
}

// One typed view.
class TypedContentPage : public QWidget {
public:
    explicit TypedContentPage(QWidget* parent) : QWidget(parent) {}
    // Called for every render, also when the clip is unchanged, so an implementation has to
    // recognise a repeat before it restarts a load or resets what the reader sees. The name hides
    // QWidget::show() for calls made through the page types; use setVisible on them instead.
    virtual void show(const DetailPreviewPanel& panel, const std::string& content) = 0;
};

// --- code -----------------------------------------------------------------------------------

class TypedContentCodePage : public TypedContentPage {
public:
    explicit TypedContentCodePage(QWidget* parent) : TypedContentPage(parent) {
        auto* column = typedContentColumn(this, 6);
        badge_ = new TypedContentCapsuleBadge(this);
        column->addWidget(badge_, 0, Qt::AlignLeft);
        auto* block = new TypedContentTintedBlock(this);
        text_ = std::make_unique<TypedContentTextSlot>(PaneTextStyle::bodyMonospaced, false, block);
        block->setChild(text_->view());
        column->addWidget(block);
    }

    void show(const DetailPreviewPanel& panel, const std::string& content) override {
        // Language detection reads the text, so it runs again only when the text differs from the
        // last one. The remembered text is optional, which lets an empty first text still count as
        // new and set the badge.
        if (content != shownContent_) {
            shownContent_ = content;
            const std::string language = CodeLanguageDetector::detectLanguage(content);
            // Text in which no language was recognised gets no badge; the hidden widget then takes
            // no room in the column.
            badge_->setVisible(language != "plaintext");
            badge_->setBadge(QString::fromStdString(CodeLanguageDetector::displayName(language)), SystemColor::purple);
        }
        text_->show(panel, content);
    }

private:
    TypedContentCapsuleBadge* badge_;
    std::unique_ptr<TypedContentTextSlot> text_;
    std::optional<std::string> shownContent_;
};

// --- link -----------------------------------------------------------------------------------

// The accent disc with the globe on it.
class TypedContentGlobeDisc : public QWidget {
public:
    explicit TypedContentGlobeDisc(QWidget* parent) : QWidget(parent) { setFixedSize(40, 40); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QColor accent = typedContentAccent(SystemColor::blue, this);
        painter.setPen(Qt::NoPen);
        painter.setBrush(withTypedContentAlpha(accent, 0.12));
        painter.drawEllipse(QRectF(rect()));
        FontSpec glyphFont;
        glyphFont.fixedPointSize = 18;
        glyphFont.weight = FontWeight::medium;
        const int side = SymbolIcons::symbolSize(DesignStyle::font(glyphFont));
        const QRect glyph((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(glyph, SymbolIcons::pixmap("globe", glyph.size(), accent, devicePixelRatioF()));
    }
    bool event(QEvent* event) override {
        if (DesignStyle::isRestyleEvent(event)) update();
        return QWidget::event(event);
    }
};

// Shows a host heading when the address has one, the address itself as text, and a button when it
// may be opened. The heading has two forms, chosen on each render: the page's title over the host,
// or the host over the path.
class TypedContentLinkPage : public TypedContentPage {
public:
    explicit TypedContentLinkPage(QWidget* parent) : TypedContentPage(parent) {
        auto* column = typedContentColumn(this, 8);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new TypedContentGlobeDisc(this), 0, Qt::AlignVCenter);
        headings_ = new QWidget(this);
        auto* headings = typedContentColumn(headings_, 2);
        title_ = new TypedContentElidedLabel(FontSpec::style(TextStyle::title3, FontWeight::semibold), {}, 2, Qt::ElideRight,
                                       headings_);
        subtitle_ = new TypedContentElidedLabel(FontSpec::style(TextStyle::caption), typedContentSecondaryText, 1, Qt::ElideMiddle,
                                          headings_);
        headings->addWidget(title_);
        headings->addWidget(subtitle_);
        row->addWidget(headings_, 1, Qt::AlignVCenter);
        column->addLayout(row);
        text_ = std::make_unique<TypedContentTextSlot>(PaneTextStyle::captionMonospaced, true, this);
        column->addWidget(text_->view());
        openButton_ = new DetailActionButton("Open in Browser", "safari", "Open link in browser", "detail-panel.open-url",
                                             this);
        column->addWidget(openButton_, 0, Qt::AlignLeft);
        QObject::connect(openButton_, &QAbstractButton::clicked, this, [this] {
            // Connected once, so it reads the members that the latest show left instead of
            // capturing one render's values. Both are checked, as either can be missing for the
            // clip now shown.
            if (onOpen_ && openURL_) onOpen_(*openURL_);
        });
    }

    void show(const DetailPreviewPanel& panel, const std::string& content) override {
        const auto parsed = UrlComponents::parse(content);
        // Text that does not parse, or parses without a host, hides the whole heading; the text
        // below it is still shown.
        const bool hasHost = parsed && parsed->host && !parsed->host->empty();
        headings_->setVisible(hasHost);
        if (hasHost) {
            const QString host = QString::fromStdString(*parsed->host);
            const bool titled = panel.item.linkTitle && !panel.item.linkTitle->empty();
            if (titled) {
                setHeading(title_, QString::fromStdString(*panel.item.linkTitle), 2, Qt::ElideRight);
                subtitle_->setText(host);
                subtitle_->setShape(1, Qt::ElideMiddle);
            } else {
                // Without a stored title the host moves up and the path goes under it. Both labels
                // get their shape again in either branch, because the page is reused and the
                // previous clip may have left the other form. Setting the shape after the text
                // also makes the layout measure the new text.
                setHeading(title_, host, 1, Qt::ElideMiddle);
                const std::string& path = parsed->path;
                // A bare "/" says nothing about the link and leaves the line empty, whereas
                // "/docs" is shown.
                subtitle_->setText(path == "/" ? QString() : QString::fromStdString(path));
                subtitle_->setShape(1, Qt::ElideRight);
            }
        }
        text_->show(panel, content);

        // Cleared first, so the previous clip's address cannot stay behind the button. A new one
        // is set only if the clip is neither secret nor redacted, there is a callback to open it,
        // and the policy accepts it. It is taken from the item's own content, not from the text
        // passed in for display.
        openURL_.reset();
        if (!panel.isSecret && !panel.isRedacted && panel.onOpenURL) {
            openURL_ = WebURLOpenPolicy::openableURL(panel.item.content);
        }
        onOpen_ = panel.onOpenURL;
        openButton_->setVisible(openURL_.has_value());
    }

private:
    static void setHeading(TypedContentElidedLabel* label, const QString& text, int lines, Qt::TextElideMode mode) {
        label->setText(text);
        label->setShape(lines, mode);
    }

    QWidget* headings_;
    TypedContentElidedLabel* title_;
    TypedContentElidedLabel* subtitle_;
    std::unique_ptr<TypedContentTextSlot> text_;
    DetailActionButton* openButton_;
    std::optional<std::string> openURL_;
    std::function<void(const std::string&)> onOpen_;
};

// --- image ----------------------------------------------------------------------------------

// The picture fitted to the width and at most 280 points high, or the placeholder: 200 points
// high, with a spinner while loading and the "photo" symbol otherwise.
class TypedContentPictureView : public QWidget {
public:
    static constexpr int maxPictureHeight = 280;
    static constexpr int placeholderHeight = 200;

    explicit TypedContentPictureView(QWidget* parent) : QWidget(parent) {
        QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        // Twelve steps of 80 ms make one turn of the spinner in 960 ms.
        spinner_.setInterval(80);
        QObject::connect(&spinner_, &QTimer::timeout, this, [this] {
            spinnerStep_ = (spinnerStep_ + 1) % 12;
            update();
        });
    }

    // Goes back to the resting placeholder between clips, so the previous picture is not seen
    // under the next clip's caption. The height changes along with the picture, which is why the
    // layout is told too.
    void reset() {
        image_ = QImage();
        setLoading(false);
        updateGeometry();
        update();
    }
    void setImage(QImage image) {
        image_ = std::move(image);
        setLoading(false);
        updateGeometry();
        update();
    }
    // The one place that starts and stops the timer. setImage and reset go through it as well, so
    // the timer does not keep waking the UI after a load has ended.
    void setLoading(bool loading) {
        loading_ = loading;
        if (loading_) {
            spinner_.start();
        } else {
            spinner_.stop();
        }
        update();
    }
    bool hasImage() const { return !image_.isNull(); }
    bool isLoading() const { return loading_; }

    QSize sizeHint() const override { return {300, heightForWidth(300)}; }
    QSize minimumSizeHint() const override { return {0, 0}; }
    bool hasHeightForWidth() const override { return true; }
    // The height follows the picture's proportions up to the limit. A picture of 1200 by 600 gets
    // 150 at a width of 300; at 700 it would need 350 and gets 280. Rounding up avoids losing a
    // part row, and the lower bound of 1 covers a width of zero.
    int heightForWidth(int width) const override {
        if (image_.isNull() || image_.width() <= 0) return placeholderHeight;
        const double fitted = static_cast<double>(width) * image_.height() / image_.width();
        return std::max(1, std::min(maxPictureHeight, static_cast<int>(std::ceil(fitted))));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!image_.isNull()) {
            // When the height limit applies, the fitted picture is narrower than the widget and is
            // centred: 1200 by 600 in 700 by 280 becomes 560 by 280 with 70 free on each side. The
            // rounded clip follows this target, not the widget, so the corners fall on the picture
            // itself.
            const QSizeF fitted = QSizeF(image_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                                fitted.height());
            QPainterPath clip;
            clip.addRoundedRect(target, 10, 10);
            painter.setClipPath(clip);
            painter.drawImage(target, image_);
            return;
        }
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 10, 10);
        painter.fillPath(shape, typedContentSecondaryFill(this, 0.08));
        const QPointF centre = QRectF(rect()).center();
        if (loading_) {
            // The spinner: twelve spokes, the newest the strongest.
            const QColor ink = DesignStyle::resolve(SystemColor::label, this);
            painter.translate(centre);
            for (int i = 0; i < 12; ++i) {
                // How many steps ago this spoke was the newest. Adding 12 keeps the left side of %
                // from being negative. At step 3, spoke 3 has age 0 and strength 0.75, while spoke
                // 4 has age 11 and strength 0.2.
                const int age = (spinnerStep_ - i + 12) % 12;
                painter.setPen(QPen(withTypedContentAlpha(ink, 0.15 + 0.6 * (1.0 - age / 12.0)), 2.5, Qt::SolidLine,
                                    Qt::RoundCap));
                // Each spoke is turned from the same upright position, 30 degrees per index.
                // Without save and restore the rotations would add up from spoke to spoke.
                painter.save();
                painter.rotate(i * 30.0);
                painter.drawLine(QPointF(0, -8), QPointF(0, -14));
                painter.restore();
            }
            return;
        }
        FontSpec glyphFont;
        glyphFont.fixedPointSize = 40;
        const int side = SymbolIcons::symbolSize(DesignStyle::font(glyphFont));
        const QRect glyph(static_cast<int>(centre.x() - side / 2.0), static_cast<int>(centre.y() - side / 2.0), side,
                          side);
        painter.drawPixmap(glyph, SymbolIcons::pixmap("photo", glyph.size(), typedContentSecondaryFill(this, 0.3),
                                                      devicePixelRatioF()));
    }
    bool event(QEvent* event) override {
        if (DesignStyle::isRestyleEvent(event)) update();
        return QWidget::event(event);
    }

private:
    QImage image_;
    bool loading_ = false;
    QTimer spinner_;
    int spinnerStep_ = 0;
};

// Takes the bytes and the ticket by value, so both live in the coroutine's frame while it waits
// for the background executor. An empty result stands for a cancelled load as well as for bytes
// that could not be decoded.
Task<std::optional<QImage>> decodeTypedContentImageOn(Executor& background, Bytes bytes,
                                                std::shared_ptr<TypedContentTicket> ticket) {
    co_await resumeOn(background);
    // Checked after the hop, since the clip may have changed while this waited in the queue. Going
    // quickly through many clips then costs no decode for those already left.
    if (ticket->cancelled) co_return std::nullopt;
    auto decoded = QtRowThumbnailDecoder::decode(bytes, DetailTypedContentView::detailImageMaxPixelSide);
    if (!decoded) co_return std::nullopt;
    co_return std::move(decoded->image);
}

// Puts a picture above a caption and loads it at most once for each change of clip. A load goes
// from the cache to the stored payload to a background decode, and reports back through finish.
class TypedContentImagePage : public TypedContentPage {
public:
    TypedContentImagePage(DetailPaneServices services, QWidget* parent) : TypedContentPage(parent), services_(services) {
        auto* column = typedContentColumn(this, 8);
        picture_ = new TypedContentPictureView(this);
        column->addWidget(picture_);
        caption_ = new DesignLabel({}, FontSpec::style(TextStyle::caption), typedContentSecondaryText, this);
        caption_->setWordWrap(true);
        caption_->setAlignment(Qt::AlignHCenter);
        column->addWidget(caption_);
    }
    // A load still under way keeps the ticket alive and sees this; it also holds the page as a
    // QPointer, which becomes null.
    ~TypedContentImagePage() override { cancelTypedContentTicket(ticket_); }

    void show(const DetailPreviewPanel& panel, const std::string& content) override {
        caption_->setText(QString::fromStdString(content));
        // A repeated render changes just the caption above. This also holds after a failed load:
        // the placeholder stays, and the read is not tried again until another clip has been shown
        // in between.
        if (itemID_ == panel.item.id) return; // this clip's picture is shown or on its way
        itemID_ = panel.item.id;
        // The old load is cancelled before the picture is cleared and the new load begins, so its
        // late result cannot land on the new clip.
        cancelTypedContentTicket(ticket_);
        picture_->reset();
        load();
    }

    const TypedContentPictureView& picture() const { return *picture_; }

private:
    void load() {
        // A hit is shown at once, with no ticket and no spinner. The ticket was already dropped by
        // show, so nothing else is pending at this point.
        if (auto hit = typedContentImageCache().get(itemID_)) {
            picture_->setImage(std::move(*hit));
            return;
        }
        // Without these services the placeholder stays, and no spinner is started that nothing
        // would stop. The message is logged once per process, not once per clip. The payload file
        // reader is not required here, as the read can fall back to the clip list.
        if (services_.main == nullptr || services_.clips == nullptr || services_.background == nullptr) {
            static std::once_flag logged;
            std::call_once(logged, [] {
                Logger("DetailTypedContentView")
                    .error("No clip list, main or background executor was given: the pane shows no pictures");
            });
            return;
        }
        // The spinner and the ticket are in place before the coroutine is spawned. However soon it
        // ends, finish then finds the ticket it compares with, and its own change to the loading
        // state comes last.
        picture_->setLoading(true);
        auto ticket = renewTypedContentTicket(ticket_);
        auto loading = loadDetailImage(services_, itemID_, ticket, QPointer<TypedContentImagePage>(this));
        spawn(*services_.main, std::move(loading));
    }

    void finish(const std::shared_ptr<TypedContentTicket>& ticket, std::optional<QImage> image) {
        // The ticket must be uncancelled and also the very one the page holds now, so that a
        // result is accepted from the current load alone.
        if (ticket->cancelled || ticket != ticket_) return;
        ticket_.reset();
        if (image) {
            picture_->setImage(std::move(*image));
        } else {
            // Nothing readable or decodable came back: the spinner stops and the placeholder shows
            // its photo symbol.
            picture_->setLoading(false);
        }
    }

    // Static, with every argument by value, because the page can be destroyed while this is
    // suspended. After each co_await the ticket and the QPointer have to be checked again before
    // the page is touched.
    static Task<void> loadDetailImage(DetailPaneServices services, std::string itemID,
                                      std::shared_ptr<TypedContentTicket> ticket, QPointer<TypedContentImagePage> page) {
        std::optional<Bytes> bytes;
        // An unreadable payload keeps the placeholder.
        const char* purpose = "the detail pane's picture";
        // The payload files are read directly when a reader was given; otherwise the clip list
        // supplies the payload. Both ways give the same kind of task, so the rest does not depend
        // on the source.
        auto reading = services.payloadFiles != nullptr
                           ? popupClipPayloadOutcome(services.payloadFiles->read(itemID), purpose)
                           : readPopupClipPayload(*services.clips, itemID, purpose);
        if (std::optional<ClipboardData> data = co_await std::move(reading)) bytes = std::move(data->image);
        if (ticket->cancelled || page.isNull()) co_return;
        std::optional<QImage> image;
        // Empty or oversized payloads are not decoded. The image stays unset, and finish is still
        // called below, because it is what stops the spinner.
        if (bytes && !bytes->empty() && bytes->size() <= DetailTypedContentView::detailImageMaxBytes) {
            auto decoding = decodeTypedContentImageOn(*services.background, std::move(*bytes), ticket);
            image = co_await std::move(decoding);
        }
        // Another clip is shown now, or the pane is gone: the picture is neither shown nor kept.
        if (ticket->cancelled || page.isNull()) co_return;
        // Stored before finish, which moves the image away. The copy is cheap, since QImage shares
        // its pixels until one side writes to them.
        if (image) typedContentImageCache().insert(itemID, *image, static_cast<std::size_t>(PopupRowImageLoader::cost(*image)));
        page->finish(ticket, std::move(image));
    }

    DetailPaneServices services_;
    TypedContentPictureView* picture_;
    DesignLabel* caption_;
    std::string itemID_;
    std::shared_ptr<TypedContentTicket> ticket_;
};

// --- colour ---------------------------------------------------------------------------------

class TypedContentColorSwatch : public QWidget {
public:
    explicit TypedContentColorSwatch(QWidget* parent) : QWidget(parent) { setFixedSize(80, 80); }
    void setColor(QColor color) {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A pen of width 1 is centred on its path. Moving the path in by half a unit, to run from
        // 0.5 to 79.5 in the 80-point swatch, keeps the whole border inside the widget.
        const QRectF shape = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        QPainterPath path;
        path.addRoundedRect(shape, 8, 8);
        painter.fillPath(path, color_);
        painter.setPen(QPen(typedContentSecondaryFill(this, 0.3), 1));
        painter.drawPath(path);
    }

private:
    QColor color_;
};

class TypedContentColorPage : public TypedContentPage {
public:
    explicit TypedContentColorPage(QWidget* parent) : TypedContentPage(parent) {
        auto* column = typedContentColumn(this, 8);
        swatch_ = new TypedContentColorSwatch(this);
        column->addWidget(swatch_, 0, Qt::AlignLeft);
        typed_ = new DesignLabel({}, FontSpec::style(TextStyle::title3, FontWeight::medium).withMonospaced(), {}, this);
        typed_->setWordWrap(true);
        column->addWidget(typed_);
        rgb_ = new DesignLabel({}, FontSpec::style(TextStyle::caption), typedContentSecondaryText, this);
        column->addWidget(rgb_);
    }

    void show(const DetailPreviewPanel&, const std::string& content) override {
        // The parser is given a leading "#" in any case, so "FF8800" is read as "#FF8800". The
        // label further down still shows the text as it was typed.
        const std::string hex = content.starts_with("#") ? content : "#" + content;
        const auto color = RGBAColor::fromHex(hex);
        // Text that is not a colour hides all three parts. Visibility is set on every render, so a
        // valid colour brings them back after such a clip.
        for (QWidget* part : {static_cast<QWidget*>(swatch_), static_cast<QWidget*>(typed_), static_cast<QWidget*>(rgb_)}) {
            part->setVisible(color.has_value());
        }
        if (!color) return;
        swatch_->setColor(DesignStyle::toQColor(*color));
        typed_->setText(QString::fromStdString(content));
        rgb_->setText(QString::fromStdString("RGB: " + color->rgbString()));
    }

private:
    TypedContentColorSwatch* swatch_;
    DesignLabel* typed_;
    DesignLabel* rgb_;
};

// --- file -----------------------------------------------------------------------------------

// The file-type symbol, with the file's thumbnail over it once there is one.
class TypedContentFileIcon : public QWidget {
public:
    explicit TypedContentFileIcon(QWidget* parent) : QWidget(parent) { setFixedSize(64, 64); }
    // Called on every render. It does not disturb a thumbnail already set, because painting
    // prefers the thumbnail and falls back to the symbol only without one.
    void setSymbol(std::string symbol, DynamicColor tint) {
        symbol_ = std::move(symbol);
        tint_ = tint;
        update();
    }
    // A null image takes the thumbnail away and brings the symbol back, which the file page uses
    // when it changes clips.
    void setThumbnail(QImage thumbnail) {
        thumbnail_ = std::move(thumbnail);
        update();
    }
    bool hasThumbnail() const { return !thumbnail_.isNull(); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        if (!thumbnail_.isNull()) {
            const QSizeF fitted = QSizeF(thumbnail_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
            const QRectF target((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                                fitted.height());
            QPainterPath clip;
            clip.addRoundedRect(target, 4, 4);
            painter.setClipPath(clip);
            painter.drawImage(target, thumbnail_);
            return;
        }
        FontSpec glyphFont;
        glyphFont.fixedPointSize = 32;
        const int side = std::min(width(), SymbolIcons::symbolSize(DesignStyle::font(glyphFont)));
        const QRect glyph((width() - side) / 2, (height() - side) / 2, side, side);
        painter.drawPixmap(glyph, SymbolIcons::pixmap(symbol_, glyph.size(), DesignStyle::resolve(tint_, this),
                                                      devicePixelRatioF()));
    }
    bool event(QEvent* event) override {
        if (DesignStyle::isRestyleEvent(event)) update();
        return QWidget::event(event);
    }

private:
    std::string symbol_;
    DynamicColor tint_{};
    QImage thumbnail_;
};

// Holds the pane's callback for as long as the refresh it started runs: the panel it
// came from is rebuilt at the next render.
Task<void> runTypedContentFileTargetRefresh(std::function<Task<void>()> refresh) {
    // If the callable is a coroutine lambda, its captures live in the function object and not in
    // the task it returns. Keeping that object as this coroutine's parameter holds them until the
    // await below is over.
    auto refreshing = refresh();
    co_await std::move(refreshing);
}

constexpr double typedContentThumbnailPoints = 64;
// Thumbnails are requested at 64 points and scale 2, and so decoded to at most 128 pixels a side,
// enough for the 64-point icon on a display with double density.
constexpr double typedContentThumbnailScale = 2;

std::optional<QImage> decodeTypedContentThumbnail(const Bytes& png) {
    auto decoded = QtRowThumbnailDecoder::decode(
        png, static_cast<int>(typedContentThumbnailPoints * typedContentThumbnailScale));
    if (!decoded) return std::nullopt;
    return std::move(decoded->image);
}

// Shows a file by its path: icon, name, size, the path as text, and actions on its targets.
// Everything but the targets and the thumbnail is set directly from the panel on each render;
// those two can also arrive later from coroutines.
class TypedContentFilePage : public TypedContentPage {
public:
    TypedContentFilePage(DetailPaneServices services, QWidget* parent) : TypedContentPage(parent), services_(services) {
        auto* column = typedContentColumn(this, 8);
        auto* header = new QHBoxLayout();
        header->setSpacing(8);
        icon_ = new TypedContentFileIcon(this);
        header->addWidget(icon_, 0, Qt::AlignVCenter);
        auto* names = new QVBoxLayout();
        names->setSpacing(2);
        name_ = new TypedContentElidedLabel(FontSpec::style(TextStyle::title3, FontWeight::medium), {}, 1, Qt::ElideMiddle,
                                      this);
        size_ = new DesignLabel({}, FontSpec::style(TextStyle::caption), typedContentSecondaryText, this);
        names->addStretch(1);
        names->addWidget(name_);
        names->addWidget(size_);
        names->addStretch(1);
        header->addLayout(names, 1);
        column->addLayout(header);

        text_ = std::make_unique<TypedContentTextSlot>(PaneTextStyle::captionMonospaced, true, this);
        column->addWidget(text_->view());

        section_ = new QWidget(this);
        auto* section = typedContentColumn(section_, 6);
        auto* buttons = new QHBoxLayout();
        buttons->setSpacing(8);
        quickLook_ = new DetailActionButton("Quick Look", "eye", "Quick Look file", "detail-panel.quick-look", section_);
        reveal_ = new DetailActionButton("Show in file manager", "folder", "Show file in file manager",
                                         "detail-panel.show-in-finder", section_);
        buttons->addWidget(quickLook_);
        buttons->addWidget(reveal_);
        buttons->addStretch(1);
        section->addLayout(buttons);
        missing_ = new QWidget(section_);
        missing_->setObjectName("detail-panel.file-missing");
        auto* missingRow = new QHBoxLayout(missing_);
        missingRow->setContentsMargins(0, 0, 0, 0);
        missingRow->setSpacing(4);
        missingRow->addWidget(new SymbolView("exclamationmark.triangle", FontSpec::style(TextStyle::caption),
                                             typedContentSecondaryText, missing_));
        auto* missingText = new DesignLabel("File no longer at original path", FontSpec::style(TextStyle::caption),
                                            typedContentSecondaryText, missing_);
        missingRow->addWidget(missingText);
        missingRow->addStretch(1);
        missing_->setAccessibleName(missingText->text());
        section->addWidget(missing_);
        column->addWidget(section_);

        QObject::connect(quickLook_, &QAbstractButton::clicked, this, [this] {
            // The handlers read the members at the moment of the click, so they act on the targets
            // and callbacks of the latest render.
            if (onQuickLook_) onQuickLook_(targets_);
        });
        QObject::connect(reveal_, &QAbstractButton::clicked, this, [this] {
            if (onReveal_) onReveal_(targets_);
        });
    }
    ~TypedContentFilePage() override { cancelTypedContentTicket(ticket_); }

    void show(const DetailPreviewPanel& panel, const std::string& content) override {
        const std::string extension = RowShapeClassification::pathExtension(content);
        icon_->setSymbol(std::string(FileTypeIcon::symbolName(extension, false)), VLFileTint::forExtension(extension));
        name_->setText(QString::fromStdString(typedContentLastPathComponent(content)));
        size_->setText(QString::fromStdString(ByteCountFormatter::formatFileSize(panel.item.size)));
        text_->show(panel, content);

        if (itemID_ != panel.item.id) {
            // Recorded before the refresh is spawned, so that a render brought about by the
            // refresh counts as the same clip and does not start another.
            itemID_ = panel.item.id;
            // The targets again from the clip's payload, once for each clip shown.
            if (panel.onLoadFileTargets && services_.main != nullptr) {
                auto refreshing = runTypedContentFileTargetRefresh(panel.onLoadFileTargets);
                spawn(*services_.main, std::move(refreshing));
            }
        }
        // Keyed by clip and path together, unlike the targets above: the same clip with a
        // different text gets a new thumbnail but no second refresh of its targets.
        if (thumbnailKey_ != std::make_pair(panel.item.id, content)) {
            thumbnailKey_ = {panel.item.id, content};
            // Cancel, clear, then load. The symbol stands in until a thumbnail comes, and a late
            // one for the previous path is dropped.
            cancelTypedContentTicket(ticket_);
            icon_->setThumbnail(QImage());
            loadThumbnail(panel.item.id, content);
        }

        const bool offersActions = static_cast<bool>(panel.onQuickLookFiles) || static_cast<bool>(panel.onRevealInFinder);
        section_->setVisible(offersActions);
        onQuickLook_ = panel.onQuickLookFiles;
        onReveal_ = panel.onRevealInFinder;
        if (!offersActions) {
            // With no action to offer the section is hidden, and the previous clip's targets are
            // not kept.
            targets_.clear();
            return;
        }
        // Targets already loaded for the panel win, even when that list is empty. Only without a
        // list are they worked out from the displayed text, with the home directory passed along,
        // or an empty string if it is unknown.
        targets_ = panel.fileTargets ? *panel.fileTargets
                                     : DetailPreviewPanel::resolveFileTargets(
                                           content, std::nullopt, ProcessInfo::homeDirectory().value_or(""));
        quickLook_->setVisible(static_cast<bool>(onQuickLook_));
        reveal_->setVisible(static_cast<bool>(onReveal_));
        // An empty list means that nothing was found to act on: the buttons stay visible but
        // disabled, and the note about the missing file explains why.
        quickLook_->setEnabled(!targets_.empty());
        reveal_->setEnabled(!targets_.empty());
        missing_->setVisible(targets_.empty());
    }

    bool hasThumbnail() const { return icon_->hasThumbnail(); }

private:
    void loadThumbnail(const std::string& itemID, const std::string& content) {
        // A thumbnail already in memory is set during the render itself, so the symbol does not
        // flash up first. If its PNG cannot be decoded, the slower path below is tried.
        if (services_.fileThumbnails != nullptr) {
            if (auto cached = services_.fileThumbnails->cached(content, typedContentThumbnailPoints,
                                                              typedContentThumbnailPoints, typedContentThumbnailScale)) {
                if (auto image = decodeTypedContentThumbnail(cached->png)) {
                    icon_->setThumbnail(std::move(*image));
                    return;
                }
            }
        }
        // The slower path needs the main executor and at least one source; without them the
        // file-type symbol simply remains.
        if (services_.main == nullptr || (services_.storedThumbnails == nullptr && services_.fileThumbnails == nullptr)) {
            return;
        }
        auto ticket = renewTypedContentTicket(ticket_);
        auto loading = loadFileThumbnail(services_, itemID, content, ticket, QPointer<TypedContentFilePage>(this));
        spawn(*services_.main, std::move(loading));
    }

    static Task<void> loadFileThumbnail(DetailPaneServices services, std::string itemID, std::string content,
                                        std::shared_ptr<TypedContentTicket> ticket, QPointer<TypedContentFilePage> page) {
        std::optional<Bytes> png;
        // The thumbnail stored for the clip comes first, found by clip id. It does not depend on
        // the path, which the rendering further down does.
        if (services.storedThumbnails != nullptr) {
            auto stored = services.storedThumbnails->load(itemID);
            png = co_await std::move(stored);
            // Both waits are followed by this check, so a clip that has been left does not go on
            // to the costlier rendering, and a destroyed page is not touched.
            if (ticket->cancelled || page.isNull()) co_return;
        }
        if (!png && services.fileThumbnails != nullptr) {
            auto rendering = services.fileThumbnails->thumbnail(content, typedContentThumbnailPoints,
                                                                typedContentThumbnailPoints, typedContentThumbnailScale);
            auto rendered = co_await std::move(rendering);
            if (ticket->cancelled || page.isNull()) co_return;
            if (rendered) png = std::move(rendered->png);
        }
        if (!png) co_return;
        // No spinner or pending state has to be undone for a thumbnail, so the earlier returns can
        // end here silently with the symbol still showing.
        if (auto image = decodeTypedContentThumbnail(*png)) page->icon_->setThumbnail(std::move(*image));
    }

    DetailPaneServices services_;
    TypedContentFileIcon* icon_;
    TypedContentElidedLabel* name_;
    DesignLabel* size_;
    std::unique_ptr<TypedContentTextSlot> text_;
    QWidget* section_;
    DetailActionButton* quickLook_;
    DetailActionButton* reveal_;
    QWidget* missing_;
    std::vector<std::string> targets_;
    std::function<void(const std::vector<std::string>&)> onQuickLook_;
    std::function<void(const std::vector<std::string>&)> onReveal_;
    std::string itemID_;
    std::pair<std::string, std::string> thumbnailKey_;
    std::shared_ptr<TypedContentTicket> ticket_;
};

// --- JSON -----------------------------------------------------------------------------------

Task<std::string> prettyPrintTypedContentJSONOn(Executor& background, std::shared_ptr<const std::string> text,
                                                std::shared_ptr<TypedContentTicket> ticket) {
    co_await resumeOn(background);
    // The empty string is not mistaken for a result, because the caller looks at the same ticket
    // before it uses the text.
    if (ticket->cancelled) co_return std::string();
    std::string pretty = DetailPreviewPanel::prettyPrintJSON(*text);
    // The pane shows only the beginning of a long text: the rest is dropped here, off the
    // UI thread, where copying and freeing tens of megabytes holds up nothing. One byte
    // past either limit is kept, so the view still sees that there is more.
    std::size_t cut = std::min(pretty.size(), PaneSelectableText::longTextShownBytes + 1);
    int lines = 0;
    // Counts newlines within the bytes that would be kept, so the scan is bounded however long the
    // text is. If the limit were 3 lines and the fourth newline stood at index 40, the cut would
    // be 41: three full lines and one more, enough to show that text was left out.
    for (std::size_t index = 0; index < cut; ++index) {
        if (pretty[index] == '\n' && ++lines > PaneSelectableText::longTextShownLines) {
            cut = index + 1;
            break;
        }
    }
    if (cut < pretty.size()) {
        pretty.resize(cut);
        // Making a string shorter keeps its capacity. This asks for the surplus back, so the shown
        // text does not hold on to the memory of the full one.
        pretty.shrink_to_fit();
    }
    co_return pretty;
}

// Shows JSON in its indented form. Short texts are formatted during the render; long ones leave
// the view empty while a background print runs, and prettyPrintLater fills it in.
class TypedContentJSONPage : public TypedContentPage {
public:
    TypedContentJSONPage(DetailPaneServices services, QWidget* parent) : TypedContentPage(parent), services_(services) {
        auto* column = typedContentColumn(this, 6);
        auto* badge = new TypedContentCapsuleBadge(this);
        badge->setBadge(QStringLiteral("JSON"), VLAccent::data);
        column->addWidget(badge, 0, Qt::AlignLeft);
        auto* block = new TypedContentTintedBlock(this);
        text_ = std::make_unique<TypedContentTextSlot>(PaneTextStyle::captionMonospaced, false, block);
        block->setChild(text_->view());
        column->addWidget(block);
    }
    ~TypedContentJSONPage() override { cancelTypedContentTicket(ticket_); }

    void show(const DetailPreviewPanel& panel, const std::string& content) override {
        // Taken before the early return below, so that a print finishing later uses the callbacks
        // of the latest render and not those of the render that started it.
        onCopy_ = panel.onCopyText;
        onKeyboard_ = panel.onPaneTextKeyboard;
        // The comparison is with the text as it was typed, not with the formatted text on show. A
        // render during a running print therefore neither restarts it nor clears the view.
        if (shownFor_ && shownFor_->first == panel.item.id && *shownFor_->second == content) {
            // The same clip again: what is shown (or being prepared) stays.
            return;
        }
        // One copy of a text that may run to megabytes, shared with the background printer.
        shownFor_ = {panel.item.id, std::make_shared<const std::string>(content)};
        // Needed before either way of showing the new text: a print still running for the previous
        // one would otherwise overwrite what is set below.
        cancelTypedContentTicket(ticket_);
        if (content.size() <= DetailTypedContentView::jsonPrettyPrintInlineLimit || services_.main == nullptr ||
            services_.background == nullptr) {
            if (content.size() > DetailTypedContentView::jsonPrettyPrintInlineLimit) {
                // Without a background executor a large text stays as typed.
                text_->show(panel, content);
                return;
            }
            // Up to and including the limit the text is formatted here on the UI thread, which
            // saves short clips a moment of empty view.
            text_->show(panel, DetailPreviewPanel::prettyPrintJSON(content));
            return;
        }
        // Nothing until the pretty form is ready: a large typed JSON text is usually one long
        // line, which no text view lays out within a frame.
        text_->show(panel, std::string());
        auto ticket = renewTypedContentTicket(ticket_);
        auto preparing =
            prettyPrintLater(services_, shownFor_->second, panel.item.id, ticket, QPointer<TypedContentJSONPage>(this));
        // The printer shares the one copy held in shownFor_ instead of getting its own. The ticket
        // is stored before the spawn, because the result is accepted only while the page still
        // holds that same ticket.
        spawn(*services_.main, std::move(preparing));
    }

    std::string shownText() const { return text_->text(); }

private:
    static Task<void> prettyPrintLater(DetailPaneServices services, std::shared_ptr<const std::string> content,
                                       std::string itemID, std::shared_ptr<TypedContentTicket> ticket,
                                       QPointer<TypedContentJSONPage> page) {
        auto printing = prettyPrintTypedContentJSONOn(*services.background, std::move(content), ticket);
        std::string pretty = co_await std::move(printing);
        // The order matters: the page's ticket may be read only after the QPointer has been found
        // to be set. The comparison lets through just the print that the page is waiting for.
        if (ticket->cancelled || page.isNull() || page->ticket_ != ticket) co_return;
        page->ticket_.reset();
        // The panel that began the print may be gone by now, so a small one is built with what the
        // text slot reads: the id and the two callbacks. The same id with a new text makes the
        // slot apply it in place of the empty text.
        DetailPreviewPanel shown;
        // The text view needs only the clip's id of the item.
        shown.item.id = std::move(itemID);
        shown.onCopyText = page->onCopy_;
        shown.onPaneTextKeyboard = page->onKeyboard_;
        page->text_->show(shown, pretty);
    }

    DetailPaneServices services_;
    std::unique_ptr<TypedContentTextSlot> text_;
    // The clip id and its original text; the pointer is not null whenever the pair is set, which
    // the comparison in show relies on.
    std::optional<std::pair<std::string, std::shared_ptr<const std::string>>> shownFor_;
    std::function<void(const std::string&)> onCopy_;
    std::function<void(bool)> onKeyboard_;
    std::shared_ptr<TypedContentTicket> ticket_;
};

// --- plain text -----------------------------------------------------------------------------

class TypedContentTextPage : public TypedContentPage {
public:
    explicit TypedContentTextPage(QWidget* parent) : TypedContentPage(parent) {
        auto* column = typedContentColumn(this, 0);
        text_ = std::make_unique<TypedContentTextSlot>(PaneTextStyle::body, false, this);
        column->addWidget(text_->view());
    }
    // Nothing to remember here: the slot itself ignores a repeated render of the same clip and
    // text.
    void show(const DetailPreviewPanel& panel, const std::string& content) override { text_->show(panel, content); }

private:
    std::unique_ptr<TypedContentTextSlot> text_;
};

} // namespace

// --- the dispatch ---------------------------------------------------------------------------

struct DetailTypedContentView::Impl {
    QVBoxLayout* column = nullptr;
    // Owned by the view as its Qt parent, not by this struct. It is null until the first clip is
    // presented, and afterwards changes together with the kind.
    TypedContentPage* page = nullptr;
    std::optional<TypedContentKind> kind;
};

DetailTypedContentView::DetailTypedContentView(DetailPaneServices services, QWidget* parent)
    : QWidget(parent), services_(services), impl_(std::make_unique<Impl>()) {
    // No margins or spacing, so a page fills the view exactly and brings its own distances.
    impl_->column = typedContentColumn(this, 0);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

DetailTypedContentView::~DetailTypedContentView() = default;

void DetailTypedContentView::present(const DetailPreviewPanel& panel, const std::string& content) {
    // The kind depends on the text to be displayed as well as on the item, so the same clip can
    // change its page when its text changes.
    presentAs(DetailPreviewPanel::contentKind(panel.item, content), panel, content);
}

void DetailTypedContentView::presentAs(TypedContentKind kind, const DetailPreviewPanel& panel, const std::string& content) {
    // A page is reused for the next clip of the same kind. That is what lets a repeated render
    // keep selection, scroll position and running loads, and why each page has to reset its own
    // state when the clip id changes.
    if (impl_->kind != kind || impl_->page == nullptr) {
        if (impl_->page != nullptr) {
            // Later: the old view may be inside one of its own signals (a press that re-rendered the pane).
            impl_->page->hide();
            // Taken out of the layout and detached at once, so the new page has the column to
            // itself, while the object lives on until the event loop deletes it. Its destructor
            // then cancels any load the page still had under way.
            impl_->column->removeWidget(impl_->page);
            impl_->page->setParent(nullptr);
            impl_->page->deleteLater();
            impl_->page = nullptr;
        }
        // Every kind needs a case here, because the page was set to null above and is used below
        // without a check. Only the pages that load or format in the background are given the
        // services.
        switch (kind) {
        case TypedContentKind::image: impl_->page = new TypedContentImagePage(services_, this); break;
        case TypedContentKind::file: impl_->page = new TypedContentFilePage(services_, this); break;
        case TypedContentKind::color: impl_->page = new TypedContentColorPage(this); break;
        case TypedContentKind::url: impl_->page = new TypedContentLinkPage(this); break;
        case TypedContentKind::json: impl_->page = new TypedContentJSONPage(services_, this); break;
        case TypedContentKind::code: impl_->page = new TypedContentCodePage(this); break;
        case TypedContentKind::text: impl_->page = new TypedContentTextPage(this); break;
        }
        impl_->kind = kind;
        impl_->column->addWidget(impl_->page);
    }
    // Reached for new and reused pages alike, so a new page gets its content before control
    // returns to the event loop.
    impl_->page->show(panel, content);
}

std::optional<DetailPreviewPanel::ContentKind> DetailTypedContentView::shownKind() const { return impl_->kind; }

bool DetailTypedContentView::isLoadingDetailImage() const {
    // The cast gives null for another kind of page and also for no page at all, so the question
    // can be asked before any clip was presented and is then answered with false.
    const auto* page = dynamic_cast<const TypedContentImagePage*>(impl_->page);
    return page != nullptr && page->picture().isLoading();
}

bool DetailTypedContentView::hasDetailImage() const {
    const auto* page = dynamic_cast<const TypedContentImagePage*>(impl_->page);
    // False while loading and after a failed load alike; together with isLoadingDetailImage the
    // two can be told apart.
    return page != nullptr && page->picture().hasImage();
}

bool DetailTypedContentView::hasFileThumbnail() const {
    const auto* page = dynamic_cast<const TypedContentFilePage*>(impl_->page);
    return page != nullptr && page->hasThumbnail();
}

std::string DetailTypedContentView::shownJSONText() const {
    const auto* page = dynamic_cast<const TypedContentJSONPage*>(impl_->page);
    // Also empty while a long text is still being formatted, not just when the page is of another
    // kind.
    return page != nullptr ? page->shownText() : std::string();
}

// Affects later loads only: a picture now on show is held by its own page and stays.
void DetailTypedContentView::emptyDetailImageCache() { typedContentImageCache().removeAll(); }

bool DetailTypedContentView::detailImageCacheHolds(const std::string& itemID) {
    return typedContentImageCache().contains(itemID);
}

} // namespace velmora
