/*
 * Builds a modal dialog whose title, heading and loading line are ready at once, while a pool
 * thread reads the catalogue and filters it by distribution channel. The result is posted back to
 * the UI thread, where showEntries puts one block per entry in the loading line's place and emits
 * entriesShown. Widgets are created and changed on the UI thread only; the worker carries copies
 * of its inputs and a guarded pointer to the sheet. column_ and loading_ link the two phases, so
 * both must be set before the worker starts.
 */
#include "app/shell/views/AcknowledgementsSheet.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/DesignStyle.hpp"
#include "app/shell/ThirdPartyAcknowledgementsCatalog.hpp"
#include "platform/foundation/Logger.hpp"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QPalette>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTextDocument>
#include <QThreadPool>
#include <QVBoxLayout>

#include <algorithm>

namespace velmora {

namespace {

QString acknowledgementText(const std::string& text) { return QString::fromStdString(text); }

// Runs on the pool thread, so it must not touch a widget. A catalogue that is not found gives an
// empty list without a log line; a standard exception from loading or filtering is logged and
// gives the same empty list, so the caller cannot tell these cases from a catalogue with no entry
// for the channel.
std::vector<ThirdPartyAcknowledgement> readCatalogue(const std::optional<std::filesystem::path>& folder,
                                                     DistributionChannel channel) {
    const auto file = ThirdPartyAcknowledgementsCatalog::resourceURL(folder);
    if (!file) return {};
    try {
        return ThirdPartyAcknowledgementsCatalog::filter(ThirdPartyAcknowledgementsCatalog::load(*file), channel);
    } catch (const std::exception& error) {
        // Not shown to the user: the sheet lists no entries.
        Logger("Settings").error("The acknowledgements catalogue could not be read ({}); the sheet lists none",
                                 {LogValue::makePublic(error.what())});
        return {};
    }
}

QFrame* horizontalDivider() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

// A selectable block of monospaced text on the text background, rounded.
QLabel* acknowledgementBlock(const QString& text, bool secondary, const char* identifier) {
    auto* block = new DesignLabel(text, VLFont::helpMonospaced, secondary ? secondaryTextStyle() : DesignLabel::StyleSource{});
    block->setObjectName(QString::fromLatin1(identifier));
    block->setWordWrap(true);
    block->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    block->setMargin(8);
    // The style sheet paints the rounded background; a palette fill would cover the whole
    // rectangle, corners included.
    block->setAutoFillBackground(false);
    block->setStyleSheet(QStringLiteral("QLabel { background-color: palette(base); border-radius: 6px; }"));
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return block;
}

// The full licence text: selectable, monospaced on the text background, in a block of its own
// that scrolls when the text is longer than a dozen lines, so that a long licence is laid out
// only as far as it is seen.
QPlainTextEdit* licenceBlock(const QString& text) {
    auto* block = new QPlainTextEdit;
    block->setObjectName(QStringLiteral("acknowledgements.license"));
    block->setReadOnly(true);
    block->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    block->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    block->setFont(DesignStyle::font(VLFont::helpMonospaced));
    block->setFrameShape(QFrame::NoFrame);
    block->setStyleSheet(QStringLiteral("QPlainTextEdit { background-color: palette(base); border-radius: 6px; }"));
    // The same 8 pixels as the notice block's margin; the fixed height below counts it twice, for
    // top and bottom.
    block->document()->setDocumentMargin(8);
    block->setPlainText(text);
    // Rows are the newline count plus 2, at most 12. A text with 3 newlines has 4 lines and gets 5
    // rows, which leaves one for a wrapped line; from 10 newlines on the height stays at 12 rows
    // and the rest is scrolled to. An empty text still gets 2 rows.
    const int lines = std::min(12, static_cast<int>(text.count(QLatin1Char('\n'))) + 2);
    // Measured with the block's own font, so the font must be set first. With a line spacing of 15
    // pixels, 12 rows give 12 * 15 + 16 = 196 pixels.
    block->setFixedHeight(QFontMetrics(block->font()).lineSpacing() * lines + 16);
    block->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return block;
}

} // namespace

// Returns before any entry exists: callers that need the entries wait for entriesShown or test
// isLoaded().
AcknowledgementsSheet::AcknowledgementsSheet(DistributionChannel channel, QWidget* parent,
                                             const std::optional<std::filesystem::path>& resourceFolder)
    : QDialog(parent) {
    setObjectName(QStringLiteral("acknowledgements.sheet"));
    setWindowTitle(QStringLiteral("Acknowledgments"));
    setModal(true);
    setFixedSize(560, 520);
    // Painted at once on the window's own background, before the catalogue is in.
    setAutoFillBackground(true);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* title = new SettingsSheetTitle(QStringLiteral("Acknowledgments"));
    title->setContentsMargins(16, 16, 16, 16);
    layout->addWidget(title);
    layout->addWidget(horizontalDivider());

    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("acknowledgements.list"));
    // The content takes the viewport's width, so word-wrapped labels wrap to it, and it grows in
    // height when the entries are inserted later.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // A bar that is there from the start keeps the text width the same when the entries make the
    // column taller than the view.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* content = new QWidget;
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(16);
    auto* heading = new DesignLabel(QStringLiteral("Open-Source Dependencies"), VLFont::popoverTitle);
    heading->setObjectName(QStringLiteral("acknowledgements.heading"));
    column_->addWidget(heading);
    // The column's order is heading, loading line, closing line, stretch. showEntries inserts at
    // the loading line's index, so moving this line moves the entries too.
    loading_ = new SettingsHelpText(QStringLiteral("Reading the list of open-source components…"));
    loading_->setObjectName(QStringLiteral("acknowledgements.loading"));
    column_->addWidget(loading_);
    auto* closing = new SettingsHelpText(QStringLiteral(
        "Velmora for Linux is built with Qt and the open-source projects listed above. Thank you to their "
        "maintainers and contributors."));
    closing->setObjectName(QStringLiteral("acknowledgements.closing"));
    closing->setWordWrap(true);
    column_->addWidget(closing);
    // Takes up the spare height, so a short or empty list stays at the top.
    column_->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    layout->addWidget(horizontalDivider());

    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(12, 12, 12, 12);
    footer->addStretch(1);
    auto* done = new QPushButton(QStringLiteral("Done"));
    done->setObjectName(QStringLiteral("acknowledgements.done-button"));
    done->setDefault(true);
    done->setAutoDefault(true);
    connect(done, &QPushButton::clicked, this, &QDialog::accept);
    footer->addWidget(done);
    layout->addLayout(footer);
    // Escape closes the dialog through QDialog's own reject.

    // The catalogue is read and decoded off the UI thread; the entries are laid out when it is in.
    QPointer<AcknowledgementsSheet> sheet(this);
    // The folder arrives by reference but is captured by value, because the worker may run after
    // the constructor's caller has let go of it. The worker only passes the guarded pointer on and
    // never looks through it.
    QThreadPool::globalInstance()->start([sheet, resourceFolder, channel] {
        auto entries = readCatalogue(resourceFolder, channel);
        // Posted to the application object rather than to the sheet, which may be destroyed while
        // the catalogue is being read. The context object also decides the thread: the lambda runs
        // where qApp lives.
        QMetaObject::invokeMethod(
            qApp,
            [sheet, entries = std::move(entries)] {
                // Test and call both happen on the UI thread, where the sheet is destroyed as
                // well, so it cannot vanish between them. A sheet closed and freed early just
                // drops its entries.
                if (sheet) sheet->showEntries(entries);
            },
            Qt::QueuedConnection);
    });
}

// Meant to run once per sheet, since it needs loading_ and clears it. An empty list still removes
// the loading line and emits the signal, so a listener hears of every finished read while the
// sheet lives.
void AcknowledgementsSheet::showEntries(const std::vector<ThirdPartyAcknowledgement>& entries) {
    entryCount_ = static_cast<int>(entries.size());
    // Before the closing line: the loading line's place.
    int at = column_->indexOf(loading_);
    // Hiding frees the line's space at once, while the deletion waits for the event loop. Until
    // then it keeps a place in the layout, behind the inserted entries.
    loading_->hide();
    loading_->deleteLater();
    // isLoaded() tests this pointer, so it must be null before entriesShown is emitted.
    loading_ = nullptr;
    for (const auto& entry : entries) {
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("acknowledgements.entry.") + acknowledgementText(entry.id));
        auto* stack = new QVBoxLayout(item);
        stack->setContentsMargins(0, 0, 0, 0);
        stack->setSpacing(6);
        auto* titleRow = new QHBoxLayout;
        auto* name = new DesignLabel(acknowledgementText(entry.name), VLFont::body.withWeight(FontWeight::semibold));
        name->setObjectName(QStringLiteral("acknowledgements.name"));
        name->setWordWrap(true);
        auto* version = new DesignLabel(acknowledgementText(entry.version), VLFont::metadata, secondaryTextStyle());
        version->setObjectName(QStringLiteral("acknowledgements.version"));
        // The stretch of 1 gives the name the row's spare width, and the version keeps its own.
        // Baseline alignment lines up the two different fonts.
        titleRow->addWidget(name, 1, Qt::AlignBaseline);
        titleRow->addWidget(version, 0, Qt::AlignBaseline);
        stack->addLayout(titleRow);
        auto* summary = new DesignLabel(acknowledgementText(entry.licenseSummary), VLFont::helpEmphasis, secondaryTextStyle());
        summary->setObjectName(QStringLiteral("acknowledgements.summary"));
        summary->setWordWrap(true);
        stack->addWidget(summary);
        auto* copyright = new DesignLabel(acknowledgementText(entry.copyright), VLFont::help, secondaryTextStyle());
        copyright->setObjectName(QStringLiteral("acknowledgements.copyright"));
        copyright->setWordWrap(true);
        stack->addWidget(copyright);
        // The notice is optional; without the second test an empty one would show as a blank
        // block.
        if (entry.noticeText && !entry.noticeText->empty()) {
            stack->addWidget(acknowledgementBlock(acknowledgementText(*entry.noticeText), true, "acknowledgements.notice"));
        }
        stack->addWidget(licenceBlock(acknowledgementText(entry.licenseText)));
        // Each entry takes two places, itself and its divider. With the loading line at index 1,
        // two entries land at 1 and 3 and their dividers at 2 and 4, while the closing line moves
        // down behind them.
        column_->insertWidget(at++, item);
        column_->insertWidget(at++, horizontalDivider());
    }
    emit entriesShown();
}

// The returned pointer is valid only until the sheet closes, as the sheet then deletes itself.
AcknowledgementsSheet* AcknowledgementsSheet::open(QWidget* parent, DistributionChannel channel) {
    auto* sheet = new AcknowledgementsSheet(channel, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // The qualified name is needed because the static open hides the base class's method. The call
    // shows the dialog and returns without waiting for it to close.
    sheet->QDialog::open();
    return sheet;
}

} // namespace velmora
