/*
 * Checks a read-only text view that can be selected, copied, redacted and sized to its width, and
 * that loads long texts piece by piece. The fixture places it in a window beside a line edit,
 * which gives the keyboard somewhere else to go, and its callbacks append to lists that the tests
 * compare. Long texts arrive over several turns of the event loop, so those tests wait for a
 * visible end mark before judging the result. The last test uses no fixture and renders several
 * styles in both colour schemes to keep pictures of them.
 */
#include "tests/app/popup_pane_editing/views/PaneEditingViewsSupport.hpp"

#include "app/popup/views/PaneSelectableText.hpp"

#include <QClipboard>
#include <QFocusEvent>
#include <QLineEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

namespace velmora::testing {
namespace {

// The window owns both child widgets; the raw pointers are valid only as long as it lives.
class PaneSelectableTextTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        other = new QLineEdit(window.get());
        text = new PaneSelectableText(window.get());
        layout->addWidget(other);
        layout->addWidget(text);
        text->apply(recordFor("The quick brown fox"));
        window->resize(320, 200);
        window->show();
    }

    // Both callbacks append, so the order and number of reports can be compared, including one
    // that came too often.
    PaneSelectableText::Record recordFor(std::string shown, bool redacted = false) {
        PaneSelectableText::Record record;
        record.text = std::move(shown);
        record.redacted = redacted;
        record.onCopy = [this](const std::string& copied) { copies.push_back(copied); };
        record.onKeyboardChange = [this](bool holding) { keyboardChanges.push_back(holding); };
        return record;
    }

    // Selects the characters between two positions, from 4 to 9 for "quick" in the fixture's text.
    // The changed copy of the cursor takes effect only through setTextCursor().
    void select(int from, int to) {
        QTextCursor cursor = text->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        text->setTextCursor(cursor);
    }

    std::unique_ptr<QWidget> window;
    QLineEdit* other = nullptr;
    PaneSelectableText* text = nullptr;
    std::vector<std::string> copies;
    std::vector<bool> keyboardChanges;
};

TEST_F(PaneSelectableTextTest, RedactedTextShowsBulletsAndCannotBeSelected) {
    text->apply(recordFor("sk-live-secret", true));
    // The row of bullets does not have the length of the text it stands for, which has 14
    // characters.
    EXPECT_EQ(text->toPlainText(), QString::fromUtf8("••••••••••••••••••••••••"));
    EXPECT_EQ(text->textInteractionFlags(), Qt::NoTextInteraction);
    EXPECT_EQ(text->focusPolicy(), Qt::NoFocus);
    // selectAll() is a direct call and not a user action, so the interaction flags alone may not
    // stop it. Even then neither the copy key nor selectedClipText() may give anything out.
    text->selectAll();
    paneEditingPressKey(*text, Qt::Key_C, Qt::ControlModifier);
    EXPECT_TRUE(copies.empty());
    EXPECT_TRUE(text->selectedClipText().empty());

    // Revealed again: the text and its selection come back.
    text->apply(recordFor("sk-live-secret"));
    EXPECT_EQ(text->toPlainText(), QStringLiteral("sk-live-secret"));
    EXPECT_NE(text->textInteractionFlags() & Qt::TextSelectableByMouse, 0);
}

TEST_F(PaneSelectableTextTest, CtrlCCopiesTheSelectionThroughTheCallbackOnly) {
    QApplication::clipboard()->setText(QStringLiteral("untouched"));
    // Nothing selected: the key is not the view's, it goes on to the window.
    EXPECT_FALSE(paneEditingPressKey(*text, Qt::Key_C, Qt::ControlModifier));
    EXPECT_TRUE(copies.empty());

    select(4, 9);
    // The result tells whether the view took the key: true with a selection, false above without
    // one.
    EXPECT_TRUE(paneEditingPressKey(*text, Qt::Key_C, Qt::ControlModifier));
    EXPECT_EQ(copies, std::vector<std::string>{"quick"});
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("untouched"));

    paneEditingPressKey(*text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text->selectedClipText(), "The quick brown fox");
    // Lines of a selection are joined with a line feed.
    text->apply(recordFor("one\ntwo"));
    text->selectAll();
    // Qt separates the blocks of a selection with U+2029, so the view has to turn that into "\n"
    // for the clip text.
    EXPECT_EQ(text->selectedClipText(), "one\ntwo");
}

TEST_F(PaneSelectableTextTest, ContextMenuHoldsCopyAndSelectAllForText) {
    std::unique_ptr<QMenu> menu(text->makeContextMenu());
    EXPECT_EQ(paneEditingMenuItems(*menu), (QStringList{"Copy(off)", "Select All"}));
    select(0, 3);
    menu.reset(text->makeContextMenu());
    EXPECT_EQ(paneEditingMenuItems(*menu), (QStringList{"Copy", "Select All"}));
    // The first entry is Copy, and choosing it ends in the same callback as Ctrl+C.
    menu->actions().front()->trigger();
    EXPECT_EQ(copies, std::vector<std::string>{"The"});

    text->apply(recordFor(""));
    menu.reset(text->makeContextMenu());
    // With no text at all Select All is left out of the menu, while Copy stays in it switched off.
    EXPECT_EQ(paneEditingMenuItems(*menu), (QStringList{"Copy(off)"}));
}

TEST_F(PaneSelectableTextTest, ShortTextFitsOncePerWidthAndLongTextScrollsInABoundedHeight) {
    // Counted from here, since applying and showing the text in SetUp may already have caused
    // layouts.
    const int laidOut = text->fitLayoutCount();
    const int narrow = text->heightForWidth(120);
    EXPECT_EQ(text->heightForWidth(120), narrow);
    // Two questions for the width 120 cost one layout: the second answer comes from what the first
    // one found.
    EXPECT_EQ(text->fitLayoutCount(), laidOut + 1);
    const int wide = text->heightForWidth(600);
    // At 600 pixels the text wraps into fewer lines than at 120, so it needs less height.
    EXPECT_LT(wide, narrow);
    EXPECT_GE(wide, text->fontMetrics().height());

    // One character past the threshold is enough to be treated as long.
    text->apply(recordFor(std::string(PaneSelectableText::longTextThreshold + 1, 'x')));
    const int before = text->fitLayoutCount();
    EXPECT_TRUE(text->isLongText());
    EXPECT_LE(text->heightForWidth(300), PaneSelectableText::longTextHeight + 4);
    // No layout was made to answer the height: a long text gets a bounded height without being
    // measured, and scrolls within it.
    EXPECT_EQ(text->fitLayoutCount(), before);
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
}

TEST_F(PaneSelectableTextTest, ALongTextArrivesASliceAtATimeAndOnlyItsBeginningIsHeld) {
    std::string lines;
    // 500 lines more than the view will hold, so the cut at the end is certain to happen.
    for (int line = 0; line < PaneSelectableText::longTextShownLines + 500; ++line) {
        lines += "line " + std::to_string(line) + "\n";
    }
    text->apply(recordFor(lines));
    // The first slice shows at once; the rest follows over the next turns of the event loop.
    EXPECT_EQ(text->document()->blockCount(), PaneSelectableText::longTextSliceLines + 1);
    // Done once the ellipsis line has arrived (the line before it may land a turn earlier).
    ASSERT_TRUE(waitUntil([&] { return text->document()->lastBlock().text() == QStringLiteral("…"); }, 5000));
    const QString shown = text->toPlainText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("line 0\nline 1\n")));
    EXPECT_TRUE(shown.endsWith(QStringLiteral("\n…")));
    // One block for each line held plus one for the ellipsis; the 500 lines beyond the limit are
    // not in the document.
    EXPECT_EQ(text->document()->blockCount(), PaneSelectableText::longTextShownLines + 1);

    // A newer text wins over a document still being made for an older one.
    text->apply(recordFor(lines + "more\n"));
    // Follows directly, without a turn of the event loop, so the older text has had no chance to
    // finish when this one replaces it.
    text->apply(recordFor("short again"));
    // Long enough for any slice still due for the older text to run, and be dropped.
    waitUntil([] { return false; }, 300);
    EXPECT_EQ(text->toPlainText(), QStringLiteral("short again"));
}

// The limit counts bytes of UTF-8 and not characters. A line of Q fills it with one byte each;
// after a two-byte letter only the limit less two z fit, so that line shows one character fewer
// before its ellipsis.
TEST_F(PaneSelectableTextTest, AnOverlongLineOfALongTextIsHeldOnlyToItsBeginning) {
    // One paragraph is laid out whole: a megabyte on one line would hold the event loop.
    const std::string blob(1'000'000, 'Q');
    text->apply(recordFor("first line\n" + blob + "\n\u00E9" + std::string(20'000, 'z') + "\nlast line"));
    // The last line can arrive only if the cut lines before it did not end the loading.
    ASSERT_TRUE(waitUntil([&] { return text->toPlainText().endsWith(QStringLiteral("last line")); }, 5000));
    const QStringList lines = text->toPlainText().split(QLatin1Char('\n'));
    // Four lines went in and four come out: cutting within a line adds no ellipsis line at the
    // end.
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[0], QStringLiteral("first line"));
    EXPECT_EQ(lines[1], QString(PaneSelectableText::longTextLineBytes, QLatin1Char('Q')) + QStringLiteral("\u2026"));
    // A cut never splits a character: the two-byte letter leaves room for one byte less.
    EXPECT_EQ(lines[2], QStringLiteral("\u00E9") + QString(PaneSelectableText::longTextLineBytes - 2, QLatin1Char('z')) +
                            QStringLiteral("\u2026"));
    EXPECT_EQ(lines[3], QStringLiteral("last line"));
}

TEST_F(PaneSelectableTextTest, ReportsHoldingAndLettingGoOfTheKeyboard) {
    // A widget gets the focus only in an active window, and activation takes some turns of the
    // event loop, hence the wait below.
    window->activateWindow();
    text->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return text->hasFocus(); }));
    EXPECT_EQ(keyboardChanges, std::vector<bool>{true});
    EXPECT_TRUE(text->isHoldingKeyboard());

    // A new text while holding: the keyboard goes, the selection starts over.
    text->apply(recordFor("Something else"));
    EXPECT_FALSE(text->hasFocus());
    EXPECT_EQ(keyboardChanges, (std::vector<bool>{true, false}));
    // Position 0 shows that no caret or selection is carried over from the text before.
    EXPECT_EQ(text->textCursor().position(), 0);

    text->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return text->hasFocus(); }));
    other->setFocus(Qt::MouseFocusReason);
    // Read without waiting: in an active window setFocus() delivers the focus change before it
    // returns. Each gain and each loss is reported once.
    EXPECT_EQ(keyboardChanges, (std::vector<bool>{true, false, true, false}));

    // Redacting the held text lets the keyboard go too.
    text->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(waitUntil([&] { return text->hasFocus(); }));
    // The text is the same as the one held, so the redaction alone ends the hold.
    text->apply(recordFor("Something else", true));
    EXPECT_EQ(keyboardChanges.back(), false);
    EXPECT_FALSE(text->isHoldingKeyboard());
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

TEST(PaneSelectableTextPictureTest, KeepsPicturesOfTheStylesInBothSchemes) {
    // A plain TEST has no fixture to provide the application object, which must exist before the
    // first widget is made.
    ensureTestApplication();
    struct Sample {
        const char* text;
        PaneTextStyle style;
        bool secondary;
        bool redacted;
    };
    const std::vector<Sample> samples = {
        {"Meeting moved to Thursday 3 pm. Room 4B, bring the quarterly numbers and the draft budget.",
         PaneTextStyle::body, false, false},
        {"func main() {\n    fmt.Println(\"hello\")\n}", PaneTextStyle::bodyMonospaced, false, false},
        {"sha256: 9f86d081884c7d659a2feaa0c55ad015", PaneTextStyle::captionMonospaced, true, false},
        {"sk-live-51Habcdef", PaneTextStyle::callout, true, true},
    };
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        // Set before the widgets of this round are created, so they are built and drawn in this
        // scheme from the start.
        useScheme(scheme);
        QWidget host;
        host.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&host);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(10);
        std::vector<PaneSelectableText*> views;
        for (const auto& sample : samples) {
            auto* view = new PaneSelectableText(&host);
            PaneSelectableText::Record record;
            record.text = sample.text;
            record.style = sample.style;
            record.isSecondary = sample.secondary;
            record.redacted = sample.redacted;
            view->apply(record);
            layout->addWidget(view);
            views.push_back(view);
        }
        // The stretch takes up the spare height of the window, which would otherwise be shared out
        // among the texts.
        layout->addStretch(1);
        host.resize(365, 300);
        host.show();
        // Lets the layout and the resizing happen before the heights are read.
        QApplication::processEvents();
        // Each text gets the height its lines need: nothing scrolls out of sight.
        for (auto* view : views) {
            EXPECT_GE(view->height(), view->heightForWidth(view->width()) - 1);
            // A scroll range that ends at 0 means the whole text fits in the view.
            EXPECT_EQ(view->verticalScrollBar()->maximum(), 0) << view->toPlainText().toStdString();
        }
        keepPicture(host, scheme == ColorScheme::dark ? QStringLiteral("pane-text-dark")
                                                       : QStringLiteral("pane-text-light"));
    }
    // The scheme outlasts this test, so it is left at light for those that run after it.
    useScheme(ColorScheme::light);
}

} // namespace
} // namespace velmora::testing
