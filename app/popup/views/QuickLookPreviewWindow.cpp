/*
 * Previews a list of files one at a time, on one of three pages: picture, text or message.
 * `loadCurrent` resets the header and pages and posts the file to `loader_`, where `quickLookLoad`
 * inspects and renders it; the result returns through `main_`, and `showLoaded` picks the page by
 * the file's kind. `index_` selects the file, and `loadGeneration_` numbers the loads so that a
 * late result for an earlier file is dropped. The loading step works on plain data and a QImage,
 * and the widgets are changed after the result is back.
 */
#include "app/popup/views/QuickLookPreviewWindow.hpp"

#include "app/crypto/views/QtThumbnailRenderer.hpp"
#include "app/design/VLTextStyles.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/popup/QuickLookFileInspection.hpp"
#include "platform/foundation/ByteCountFormatter.hpp"
#include "platform/qt/QtMainExecutor.hpp"
#include "platform/runtime/ThreadPool.hpp"

#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace velmora {

// What the loader found out about one file: its inspection and, for a picture or
// a PDF, the rendered image (null when it could not be made).
struct QuickLookLoadedFile {
    QuickLookFileInspection inspection;
    QImage image;
};

// A rendered picture or page, fitted into the window and centred; never enlarged.
class QuickLookPicture final : public QWidget {
public:
    explicit QuickLookPicture(QWidget* parent) : QWidget(parent) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    void setImage(QImage image) {
        image_ = std::move(image);
        update();
    }
    QSize imageSize() const { return image_.size(); }

protected:
    void paintEvent(QPaintEvent*) override {
        // With no image the page stays blank, which is also what shows while a file is loading.
        if (image_.isNull()) return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QRect area = rect().adjusted(16, 16, -16, -16);
        const qreal ratio = devicePixelRatioF();
        // Dividing by the device pixel ratio maps one image pixel to one screen pixel: an image
        // 1600 wide at a ratio of 2 takes 800 logical units. It is scaled down only if that
        // exceeds the area.
        QSize logical = (QSizeF(image_.size()) / ratio).toSize();
        if (logical.width() > area.width() || logical.height() > area.height()) {
            logical = logical.scaled(area.size(), Qt::KeepAspectRatio);
        }
        // In a widget 820 wide the area is 788, so a picture 500 wide starts at 16 + 144 = 160.
        const QRect target(area.x() + (area.width() - logical.width()) / 2,
                           area.y() + (area.height() - logical.height()) / 2, logical.width(), logical.height());
        painter.drawImage(target, image_);
        // A hairline keeps a white page apart from a light window.
        QColor edge = palette().color(QPalette::WindowText);
        edge.setAlphaF(0.15);
        painter.setPen(QPen(edge, 1));
        // Moved out by half the pen width, so the line runs around the picture and does not cover
        // its outermost pixels.
        painter.drawRect(QRectF(target).adjusted(-0.5, -0.5, 0.5, 0.5));
    }

private:
    QImage image_;
};

namespace {

ForegroundStyle quickLookSecondaryStyle(const DesignEnvironment& environment) {
    return VLSecondaryText::resolve(environment);
}

QToolButton* quickLookArrow(const char* symbol, const QString& name, const char* id, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(id);
    button->setAccessibleName(name);
    button->setToolTip(name);
    button->setAutoRaise(true);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(16, 16));
    // The button gets no icon here. The symbol's name is kept as a property from which
    // `refreshArrowIcons` makes the icon, and makes it again when the palette changes.
    button->setProperty("symbolName", QString::fromLatin1(symbol));
    // Without a focus policy a click on an arrow does not take the keyboard away from where it
    // was.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// Does the slow work for one file and touches no widget, since it is called from the loader's
// task. Only pictures and PDFs are rendered; if that fails, `image` stays null and `showLoaded`
// shows a message in its place.
QuickLookLoadedFile quickLookLoad(const std::filesystem::path& file) {
    QuickLookLoadedFile loaded{QuickLookFileInspection::inspect(file), {}};
    const auto kind = loaded.inspection.kind;
    if (kind == QuickLookFileInspection::Kind::image || kind == QuickLookFileInspection::Kind::pdf) {
        // The renderer checks the file again (regular, within the cap) as it reads it.
        QtThumbnailRenderer renderer(QuickLookFileInspection::maxPreviewBytes);
        const auto png = renderer.renderPNG(file, QuickLookPreviewWindow::renderedSide,
                                            QuickLookPreviewWindow::renderedSide);
        // Decoded into a QImage because a QPixmap is meant for the GUI thread.
        if (png) loaded.image.loadFromData(png->data(), static_cast<int>(png->size()), "PNG");
    }
    return loaded;
}

QString quickLookSizeText(std::uint64_t size) {
    return QString::fromStdString(ByteCountFormatter::formatFileSize(static_cast<std::int64_t>(size)));
}

} // namespace

QuickLookPreviewWindow::QuickLookPreviewWindow(QWidget* parent)
    // Above the popup, which keeps itself on top.
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint), main_(std::make_unique<QtMainExecutor>()),
      loader_(std::make_unique<ThreadPool>("QuickLook", 1)) {
    setObjectName("velmora-popup.quick-look");
    setWindowTitle("Quick Look");
    setAccessibleName("Quick Look");
    resize(820, 640);
    setMinimumSize(420, 320);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 12, 10);
    row->setSpacing(8);
    auto* titles = new QVBoxLayout();
    titles->setSpacing(1);
    nameLabel_ = new DesignLabel({}, FontSpec::style(TextStyle::headline), {}, header);
    nameLabel_->setObjectName("velmora-popup.quick-look.file-name");
    nameLabel_->setTextInteractionFlags(Qt::NoTextInteraction);
    detailLabel_ = new DesignLabel({}, FontSpec::style(TextStyle::caption), quickLookSecondaryStyle, header);
    detailLabel_->setObjectName("velmora-popup.quick-look.file-details");
    titles->addWidget(nameLabel_);
    titles->addWidget(detailLabel_);
    // The stretch gives the titles all spare width and so keeps the arrows at the right edge.
    row->addLayout(titles, 1);
    previous_ = quickLookArrow("chevron.left", "Previous File", "velmora-popup.quick-look.previous", header);
    next_ = quickLookArrow("chevron.right", "Next File", "velmora-popup.quick-look.next", header);
    row->addWidget(previous_);
    row->addWidget(next_);
    column->addWidget(header);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Plain);
    rule->setFixedHeight(1);
    rule->setStyleSheet("color: palette(mid);");
    column->addWidget(rule);

    pages_ = new QStackedWidget(this);
    picture_ = new QuickLookPicture(pages_);
    picture_->setObjectName("velmora-popup.quick-look.picture");
    pages_->addWidget(picture_);

    textPage_ = new QWidget(pages_);
    // The text takes the spare height and the note sits below it; `showLoaded` hides the note
    // unless the text was cut.
    auto* textColumn = new QVBoxLayout(textPage_);
    textColumn->setContentsMargins(0, 0, 0, 0);
    textColumn->setSpacing(0);
    text_ = new QPlainTextEdit(textPage_);
    text_->setObjectName("velmora-popup.quick-look.text");
    text_->setReadOnly(true);
    text_->setFrameShape(QFrame::NoFrame);
    text_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    text_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    text_->document()->setDocumentMargin(14);
    textColumn->addWidget(text_, 1);
    textNote_ = new DesignLabel({}, FontSpec::style(TextStyle::caption), quickLookSecondaryStyle, textPage_);
    textNote_->setObjectName("velmora-popup.quick-look.text-note");
    textNote_->setContentsMargins(16, 6, 16, 8);
    textColumn->addWidget(textNote_);
    pages_->addWidget(textPage_);

    messagePage_ = new QWidget(pages_);
    auto* messageColumn = new QVBoxLayout(messagePage_);
    messageColumn->setContentsMargins(48, 24, 48, 24);
    messageColumn->setSpacing(8);
    // This stretch and the equal one after the body centre the message vertically.
    messageColumn->addStretch(1);
    auto* symbol = new SymbolView("exclamationmark.triangle", FontSpec::style(TextStyle::largeTitle),
                                  quickLookSecondaryStyle, messagePage_, 1.4);
    messageColumn->addWidget(symbol, 0, Qt::AlignHCenter);
    messageTitle_ = new DesignLabel({}, FontSpec::style(TextStyle::title3, FontWeight::semibold), {}, messagePage_);
    messageTitle_->setAlignment(Qt::AlignHCenter);
    messageTitle_->setWordWrap(true);
    messageColumn->addWidget(messageTitle_);
    messageBody_ = new DesignLabel({}, FontSpec::style(TextStyle::callout), quickLookSecondaryStyle, messagePage_);
    messageBody_->setObjectName("velmora-popup.quick-look.message");
    messageBody_->setAlignment(Qt::AlignHCenter);
    messageBody_->setWordWrap(true);
    messageColumn->addWidget(messageBody_);
    messageColumn->addStretch(1);
    pages_->addWidget(messagePage_);
    column->addWidget(pages_, 1);

    // The arrows get their first icons here, so this has to come after both are created.
    refreshArrowIcons();
    // The index is passed on unchecked, as `showFile` ignores a step past either end.
    connect(previous_, &QToolButton::clicked, this, [this] { showFile(index_ - 1); });
    connect(next_, &QToolButton::clicked, this, [this] { showFile(index_ + 1); });
}

// Defined here, where the types held by the unique pointers are complete, as their deletion
// requires.
QuickLookPreviewWindow::~QuickLookPreviewWindow() = default;

void QuickLookPreviewWindow::present(const std::vector<std::filesystem::path>& files) {
    // Loading starts before the window is shown, so it does not appear with the previous file's
    // name. Raising and activating also bring forward a window that is already open.
    reload(files);
    show();
    raise();
    activateWindow();
}

// Replaces the list and starts again at the first file without showing the window. It calls
// `loadCurrent` directly because `showFile(0)` would do nothing when the index is already 0. An
// empty list is allowed and leads to the "No File" message.
void QuickLookPreviewWindow::reload(const std::vector<std::filesystem::path>& files) {
    files_ = files;
    index_ = 0;
    loadCurrent();
}

void QuickLookPreviewWindow::showFile(int index) {
    // The range check also covers an empty list, and the last test avoids loading again a file
    // that is already current.
    if (index < 0 || index >= static_cast<int>(files_.size()) || index == index_) return;
    index_ = index;
    loadCurrent();
}

// While a load is pending this answers "picture", since the blank picture page is shown until the
// result arrives.
QString QuickLookPreviewWindow::shownPage() const {
    if (pages_->currentWidget() == picture_) return "picture";
    if (pages_->currentWidget() == textPage_) return "text";
    return "message";
}

// Holds the last message set, even while another page is in front, because loading a new file does
// not clear it.
QString QuickLookPreviewWindow::messageText() const { return messageBody_->text(); }
QString QuickLookPreviewWindow::fileNameText() const { return nameLabel_->text(); }
QString QuickLookPreviewWindow::shownText() const { return text_->toPlainText(); }
QSize QuickLookPreviewWindow::pictureSize() const { return picture_->imageSize(); }

void QuickLookPreviewWindow::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Escape:
        // A set callback replaces the closing, so its owner decides what Escape does to the
        // window.
        if (onEscape) {
            onEscape();
        } else {
            QWidget::close();
        }
        event->accept();
        return;
    case Qt::Key_Left:
        showFile(index_ - 1);
        // Accepted even at the first file, so the key does not travel on to a parent.
        event->accept();
        return;
    case Qt::Key_Right:
        showFile(index_ + 1);
        event->accept();
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void QuickLookPreviewWindow::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icons are made for one colour scheme, so a palette change means making them again.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange) {
        refreshArrowIcons();
    }
}

void QuickLookPreviewWindow::refreshArrowIcons() {
    const ColorScheme scheme = DesignStyle::colorSchemeOf(this);
    for (QToolButton* arrow : {previous_, next_}) {
        if (arrow == nullptr) continue;
        arrow->setIcon(SymbolIcons::icon(arrow->property("symbolName").toString().toStdString(), scheme));
    }
}

void QuickLookPreviewWindow::showMessage(const QString& title, const QString& message) {
    messageTitle_->setText(title);
    messageBody_->setText(message);
    pages_->setCurrentWidget(messagePage_);
}

void QuickLookPreviewWindow::loadCurrent() {
    const int count = static_cast<int>(files_.size());
    // The arrows are hidden for a single file and otherwise switched off at the ends: with three
    // files and `index_` 2, next is off because 2 + 1 < 3 is false.
    previous_->setVisible(count > 1);
    next_->setVisible(count > 1);
    previous_->setEnabled(index_ > 0);
    next_->setEnabled(index_ + 1 < count);
    // Cleared at once, so that the old picture or text does not stand under the new file's name.
    picture_->setImage({});
    text_->clear();
    // A newer file: whatever the loader still brings for an older one is dropped.
    const std::uint64_t generation = ++loadGeneration_;
    // Zero stands for no load under way. The load's own number is stored further down, after the
    // return for an empty list.
    loadingGeneration_ = 0;
    if (count == 0) {
        nameLabel_->setText({});
        detailLabel_->setText({});
        showMessage("No File", "There is nothing to preview.");
        return;
    }

    // A copy, because `files_` may have been replaced by the time the loader runs.
    const std::filesystem::path file = files_[static_cast<std::size_t>(index_)];
    // Until the loader answers: the file's name, where it stands among the files, an empty page.
    nameLabel_->setText(QString::fromStdString(file.filename().string()));
    detailLabel_->setText(count > 1 ? QString("%1 of %2").arg(index_ + 1).arg(count) : QString());
    detailLabel_->setVisible(count > 1);
    pages_->setCurrentWidget(picture_);
    loadingGeneration_ = generation;
    // The executor runs what is posted to it only while this window (its owner) lives.
    loader_->post([this, file, generation, main = main_.get()] {
        // The shared pointer lets the closure be copied without copying the text or image. In this
        // outer step `this` is only handed on; its members are read in the inner one.
        auto loaded = std::make_shared<const QuickLookLoadedFile>(quickLookLoad(file));
        main->post([this, generation, loaded] {
            // Compared at delivery, not when the work is posted, because the user may have moved
            // on in between.
            if (generation != loadGeneration_) return;
            loadingGeneration_ = 0;
            showLoaded(*loaded);
        });
    });
}

// Fills in the header and chooses the page for a finished load. The generation check before the
// call ensures that `index_` still points at the file that was loaded.
void QuickLookPreviewWindow::showLoaded(const QuickLookLoadedFile& loaded) {
    const QuickLookFileInspection& inspection = loaded.inspection;
    const int count = static_cast<int>(files_.size());
    nameLabel_->setText(QString::fromStdString(inspection.fileName));
    setWindowTitle("Quick Look \u2014 " + QString::fromStdString(inspection.fileName));
    QString details = count > 1 ? QString("%1 of %2").arg(index_ + 1).arg(count) : QString();
    // A refused file shows no size. The second of five files reads "2 of 5", a dot and the size; a
    // single file shows the size alone, and a single refused one leaves the line empty and hidden.
    if (inspection.kind != QuickLookFileInspection::Kind::refused) {
        if (!details.isEmpty()) details += " \u00b7 ";
        details += quickLookSizeText(inspection.size);
    }
    detailLabel_->setText(details);
    detailLabel_->setVisible(!details.isEmpty());

    switch (inspection.kind) {
    case QuickLookFileInspection::Kind::refused:
        showMessage("Can't Preview This File", QString::fromStdString(inspection.message));
        return;
    case QuickLookFileInspection::Kind::unsupported:
        showMessage("No Preview", QString::fromStdString(inspection.message));
        return;
    case QuickLookFileInspection::Kind::text:
        // Set as plain text, so markup in the file appears as written.
        text_->setPlainText(QString::fromStdString(inspection.text));
        textNote_->setText(inspection.textIsTruncated
                               ? "Showing the first " +
                                     quickLookSizeText(static_cast<std::uint64_t>(QuickLookFileInspection::textPreviewBytes)) + " of " +
                                     quickLookSizeText(inspection.size) + "."
                               : QString());
        // A hidden label takes no room in the layout, so a complete text gets the full height.
        textNote_->setVisible(inspection.textIsTruncated);
        pages_->setCurrentWidget(textPage_);
        return;
    case QuickLookFileInspection::Kind::image:
    case QuickLookFileInspection::Kind::pdf: {
        // Being recognised as a picture or PDF does not mean it could be rendered, so a null image
        // gets a message here instead of a blank page.
        if (loaded.image.isNull()) {
            const bool isPDF = inspection.kind == QuickLookFileInspection::Kind::pdf;
            showMessage("Can't Preview This File", isPDF ? "This PDF could not be opened." : "This picture could not be opened.");
            return;
        }
        picture_->setImage(loaded.image);
        pages_->setCurrentWidget(picture_);
        return;
    }
    }
}

} // namespace velmora
