/*
 * Builds the settings widgets in small windows, lets Qt lay them out, and checks geometry,
 * colours, accessible texts and recorded telemetry. The base fixture swaps in a telemetry recorder
 * that fills a list, so tests can tell a change made by the user from one made by code. Layout
 * tests mostly fix a width, show the widget and take the height from heightForWidth before
 * measuring. A derived fixture adds a scrolling form with several sections and logs each scroll it
 * starts. Scrolls and some style updates arrive later than the call that causes them, so those
 * tests wait on a condition.
 */
#include "DesignViewsSupport.hpp"

#include "app/design/SettingsTelemetry.hpp"
#include "app/design/VLColors.hpp"
#include "app/design/VLPalette.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsChoiceRow.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <string>
#include <vector>

namespace velmora::testing {
namespace {

class SettingsKitViewTest : public DesignViewTest {
protected:
    void SetUp() override {
        DesignViewTest::SetUp();
        // setRecorder hands back the recorder it replaces, which is kept for TearDown. The new one
        // captures this fixture, so it must not stay installed after the test. Each event is
        // copied into a string, because a string_view does not own its characters.
        previous_ = SettingsTelemetry::setRecorder([this](std::string_view event) { events.emplace_back(event); });
    }
    void TearDown() override {
        // The old recorder goes back before the base class tears down, the reverse of the order in
        // SetUp.
        SettingsTelemetry::setRecorder(std::move(previous_));
        DesignViewTest::TearDown();
    }

    std::vector<std::string> events;

private:
    SettingsTelemetry::Recorder previous_;
};

// Long enough to need several lines at the widths of 300 to 360 used below; the wrapping checks
// ask for more than two line heights, so shortening it can break them.
const QString longText = "Velmora keeps every copy you make for as long as this setting says, and removes older "
                         "clips in the background while you work. Pinned clips and snippets are never removed.";

// Sends a press and a release straight to one widget, without moving the real pointer. Both are
// delivered before the function returns, so callers can check the result at once. Qt passes a
// mouse event that a child ignores on to its parent, which lets a click on a label count for the
// row around it.
void click(QWidget& widget, QPoint at) {
    const QPointF local(at);
    const QPointF global = widget.mapToGlobal(local);
    QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
    // The released button is named as the cause, but the set of buttons still held is empty by
    // then; the press above has the left button in both places.
    QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &release);
}

// --- Texts --------------------------------------------------------------------------------------------

TEST_F(SettingsKitViewTest, TextsShowTheirStringsVerbatim) {
    // The string mixes a tag, an entity and something shaped like a lookup key. All three must
    // come out unchanged, so the label may neither parse markup nor translate.
    SettingsBodyText markup("<b>Not bold</b> &amp; settings.general.title", false);
    EXPECT_EQ(markup.textFormat(), Qt::PlainText);
    EXPECT_EQ(markup.text(), "<b>Not bold</b> &amp; settings.general.title");
    SettingsHelpText empty("");
    EXPECT_TRUE(empty.text().isEmpty());
}

TEST_F(SettingsKitViewTest, BodyTextIsPrimaryOrSecondaryInOneFont) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* primary = new SettingsBodyText("Primary", false, &window);
    auto* secondary = new SettingsBodyText("Secondary", true, &window);
    auto* help = new SettingsHelpText("Help", &window);
    auto* title = new SettingsSheetTitle("Sheet", &window);
    for (QWidget* w : {static_cast<QWidget*>(primary), static_cast<QWidget*>(secondary), static_cast<QWidget*>(help),
                       static_cast<QWidget*>(title)}) {
        layout->addWidget(w);
    }
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(primary->font(), secondary->font());
    // rgb() reports every colour as opaque, so this comparison leaves alpha out. The greys below
    // are compared as whole colours, alpha included.
    EXPECT_EQ(primary->textColor().rgb(), window.palette().color(QPalette::WindowText).rgb());
    const QColor grey = DesignStyle::toQColor(SettingsTheme::secondaryText(ColorScheme::light, ColorSchemeContrast::standard));
    EXPECT_EQ(secondary->textColor(), grey);
    EXPECT_EQ(help->textColor(), grey);
    EXPECT_LT(help->font().pointSizeF(), primary->font().pointSizeF());
    EXPECT_GT(title->font().pointSizeF(), primary->font().pointSizeF());
    EXPECT_EQ(title->textColor(), window.palette().color(QPalette::WindowText)) << "no colour of its own";

    // The scheme changes: the greys follow at once.
    useScheme(ColorScheme::dark);
    QApplication::processEvents();
    EXPECT_EQ(secondary->textColor(),
              DesignStyle::toQColor(SettingsTheme::secondaryText(ColorScheme::dark, ColorSchemeContrast::standard)));
    EXPECT_EQ(primary->textColor().rgb(), window.palette().color(QPalette::WindowText).rgb());
    // On a selected row the secondary style follows the selection's text colour.
    DesignStyle::setEnvironmentValue(&window, DesignStyle::Keys::backgroundProminence, "increased");
    QColor expected = window.palette().color(QPalette::HighlightedText);
    expected.setAlphaF(0.6);
    EXPECT_EQ(secondary->textColor(), expected);
}

// --- Rows -------------------------------------------------------------------------------------------------

TEST_F(SettingsKitViewTest, ARowKeepsItsControlAtItsIdealWidthAndTheLabelGivesWay) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* control = new QPushButton("Choose a Folder…");
    auto* row = new SettingsRow("Keep clips in a folder that has a rather long name for a settings row", "Subtitle",
                                "More words", "folder", control, &window);
    layout->addWidget(row);
    // Width first, height second: 330 is too narrow for the long title beside the button, and only
    // after the window is shown is the layout asked how tall it must be at that width. Measuring
    // with the height of 10 would say nothing about wrapping.
    window.resize(330, 10);
    window.show();
    QApplication::processEvents();
    window.resize(330, window.heightForWidth(330));
    QApplication::processEvents();
    EXPECT_EQ(control->width(), control->sizeHint().width());
    EXPECT_EQ(control->geometry().right(), row->contentsRect().right()) << "the control sits at the trailing edge";
    EXPECT_LT(row->label()->width(), row->label()->sizeHint().width()) << "the label gave way";
    // Taller than one line of its font means the title broke onto further lines instead of being
    // cut.
    EXPECT_GT(row->label()->titleLabel()->height(), row->label()->titleLabel()->fontMetrics().height())
        << "and wraps";
    ASSERT_NE(row->label()->infoButton(), nullptr);
    // The button's object name is the prefix "setting-info." followed by the row's title, so
    // renaming a setting also changes the name a lookup has to use.
    EXPECT_EQ(row->label()->infoButton()->objectName(),
              "setting-info.Keep clips in a folder that has a rather long name for a settings row");
    EXPECT_GE(row->label()->infoButton()->width(), 28);
    EXPECT_GE(row->label()->infoButton()->height(), 28);
    ASSERT_NE(row->label()->symbol(), nullptr);
    EXPECT_EQ(row->label()->symbol()->width(), 20);
    expectNothingClipped(window);
}

TEST_F(SettingsKitViewTest, AToggleRowRecordsEveryFlipAndFollowsTheSetting) {
    bool setting = false;
    // The binding reads and writes the local variable through references, so the variable has to
    // be declared before the row and thus outlive it.
    SettingsToggleRow row("Launch at login", std::nullopt, std::nullopt, std::nullopt,
                          SettingsToggleBinding([&] { return setting; }, [&](bool value) { setting = value; }));
    row.show();
    QApplication::processEvents();
    VLSwitch* toggle = row.toggle();
    EXPECT_EQ(toggle->size(), QSize(30, 18)) << "the mini switch";
    EXPECT_TRUE(toggle->text().isEmpty());
    EXPECT_EQ(toggle->accessibleName(), "Launch at login");
    toggle->click();
    EXPECT_TRUE(setting);
    EXPECT_TRUE(toggle->isChecked());
    toggle->click();
    EXPECT_FALSE(setting);
    // One event per flip, in either direction: two clicks, two entries.
    EXPECT_EQ(events, (std::vector<std::string>{"settings_changed", "settings_changed"}));

    // A change from code moves the switch at its next drawing and records nothing.
    setting = true;
    toggle->grab();
    EXPECT_TRUE(toggle->isChecked());
    EXPECT_EQ(events.size(), 2u);
}

// --- Choice rows ------------------------------------------------------------------------------------------

TEST_F(SettingsKitViewTest, ChoosingARow) {
    int chosen = 0;
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    // After the title and subtitle come the reason shown while disabled and the info text, then
    // the flags for selected and enabled, then the action. The two flags are both bool, so
    // swapping them compiles without complaint.
    auto* selected = new SettingsChoiceRow("Forever", "Never remove clips", std::nullopt, std::nullopt, true, true,
                                           [&] { ++chosen; }, &window);
    auto* other = new SettingsChoiceRow("30 days", "Remove clips a month old", std::nullopt, "Pinned clips stay.",
                                        false, true, [&] { ++chosen; }, &window);
    layout->addWidget(selected);
    layout->addWidget(other);
    window.show();
    QApplication::processEvents();
    expectNothingClipped(window);

    // Choosing what is already chosen must neither run the action nor record a change.
    selected->click();
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(events.empty()) << "the selected row does nothing";

    // A click anywhere on the row counts, the title's text included.
    click(*other->titleLabel(), QPoint(3, 3));
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(events, std::vector<std::string>{"settings_changed"});
    // A click only runs the action and records the event. Whoever owns the rows has to call
    // setSelected on both the new and the old one, as the next two lines do; otherwise the marks
    // stay as they were.
    EXPECT_FALSE(other->isChecked()) << "the pane decides the selection";
    other->setSelected(true);
    selected->setSelected(false);
    EXPECT_EQ(other->mark()->symbolName(), "largecircle.fill.circle");
    EXPECT_EQ(selected->mark()->symbolName(), "circle");
    EXPECT_EQ(other->mark()->glyphColor(),
              DesignStyle::toQColor(SettingsTheme::accent(ColorScheme::light, ColorSchemeContrast::standard)));
    EXPECT_EQ(other->accessibleName(), "30 days");
    EXPECT_EQ(other->accessibleDescription(), "Remove clips a month old");
    ASSERT_NE(other->infoButton(), nullptr);
    EXPECT_EQ(other->infoButton()->accessibleName(), "More information about 30 days");
    EXPECT_EQ(other->infoButton()->toolTip(), "More info");
    EXPECT_EQ(other->mark()->width(), 20);
}

TEST_F(SettingsKitViewTest, ADisabledRowShowsItsReasonAndIgnoresClicks) {
    int chosen = 0;
    SettingsChoiceRow row("Sync with iCloud", "Keep clips on all your computers", "iCloud sync has been removed.",
                          std::nullopt, true, false, [&] { ++chosen; });
    row.resize(400, row.heightForWidth(400));
    row.show();
    QApplication::processEvents();
    // While the row is disabled the reason takes the subtitle's place, both in the visible line
    // and in the accessible description.
    EXPECT_EQ(row.secondaryLabel()->text(), "iCloud sync has been removed.");
    EXPECT_EQ(row.accessibleDescription(), "iCloud sync has been removed.");
    // A selected disabled row: the filled mark in the secondary grey.
    EXPECT_EQ(row.mark()->symbolName(), "largecircle.fill.circle");
    EXPECT_EQ(row.mark()->glyphColor(),
              DesignStyle::toQColor(SettingsTheme::secondaryText(ColorScheme::light, ColorSchemeContrast::standard)));
    // A selected row ignores clicks anyway, so the selection is cleared first. What is left to
    // block the two clicks, one from code and one by mouse events, is the disabled state.
    row.setSelected(false);
    row.click();
    click(row, QPoint(5, 5));
    EXPECT_EQ(chosen, 0);
    EXPECT_TRUE(events.empty());

    // Enabled again: the reason is ignored. Without a subtitle: no secondary line, empty value.
    row.setRowEnabled(true);
    EXPECT_EQ(row.secondaryLabel()->text(), "Keep clips on all your computers");
    SettingsChoiceRow bare("Plain", std::nullopt, "Reason", std::nullopt, false, true, {});
    // isHidden() speaks of the label itself. isVisible() would be false here in any case, because
    // the row around it was never shown.
    EXPECT_TRUE(bare.secondaryLabel()->isHidden());
    EXPECT_EQ(bare.accessibleDescription(), "");
}

// The focus ring is a 2-pixel line along the row's edge: the mark, the title, the info button and
// the secondary line lie clear of it, not under it.
TEST_F(SettingsKitViewTest, TheFocusRingRunsClearOfTheRowsContent) {
    SettingsChoiceRow row("Nearby Computers", longText, std::nullopt, "Paired computers only.", false, true, {});
    row.resize(360, row.heightForWidth(360));
    row.show();
    QApplication::processEvents();
    // Three pixels on each side are the ring's two plus one to spare. For a row 360 wide the
    // permitted area runs from x = 3 to x = 356.
    const QRect clear = row.rect().adjusted(3, 3, -3, -3);
    const std::vector<std::pair<const char*, QWidget*>> parts{{"mark", row.mark()},
                                                              {"title", row.titleLabel()},
                                                              {"info button", row.infoButton()},
                                                              {"secondary line", row.secondaryLabel()}};
    for (const auto& [name, part] : parts) {
        ASSERT_NE(part, nullptr) << name;
        // geometry() is relative to a widget's parent, so this comparison with the row's own
        // rectangle holds for parts that are direct children of the row.
        EXPECT_TRUE(clear.contains(part->geometry())) << name << " reaches the ring";
    }
    expectNothingClipped(row);
}

TEST_F(SettingsKitViewTest, ALongSecondaryLineWraps) {
    SettingsChoiceRow row("Keep for a while", longText, std::nullopt, std::nullopt, false, true, {});
    row.resize(300, row.heightForWidth(300));
    row.show();
    QApplication::processEvents();
    const auto* line = row.secondaryLabel();
    EXPECT_GT(line->height(), 2 * line->fontMetrics().height()) << "several lines";
    // More than two lines high is not enough on its own: the label must also be as tall as its
    // text needs at the width it was given, or the last line would be cut.
    EXPECT_GE(line->height(), line->heightForWidth(line->width()));
    expectNothingClipped(row);
}

// --- Info button --------------------------------------------------------------------------------------------

TEST_F(SettingsKitViewTest, TheInfoButtonTogglesItsPopover) {
    SettingInfoButton button("Auto-clear", "Secrets are removed from the clipboard after the time you choose.");
    button.show();
    QApplication::processEvents();
    EXPECT_FALSE(button.isPresented());
    button.click();
    // This has to stop the test on failure, because the popover is used right after it.
    ASSERT_TRUE(button.isPresented());
    QFrame* popover = button.popover();
    const auto labels = popover->findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(labels[0]->text(), "Auto-clear");
    EXPECT_EQ(labels[0]->width(), 280);
    // The text column is fixed at 280 and the popover adds 24 in total around it, so it is 304
    // wide whatever the text's length.
    EXPECT_EQ(popover->width(), 280 + 24);
    expectNothingClipped(*popover);
    button.click();
    EXPECT_FALSE(button.isPresented());
}

// --- Sections, cards, forms ---------------------------------------------------------------------------------

TEST_F(SettingsKitViewTest, SectionHeadersAndFooters) {
    // A section built without a title has no header, no footer and no anchor, so no scroll request
    // can name it.
    SettingsSection bare;
    bare.addRow(new SettingsRow("Row", new QPushButton("Do")));
    EXPECT_EQ(bare.header(), nullptr);
    EXPECT_EQ(bare.footer(), nullptr);
    EXPECT_FALSE(bare.anchor().has_value());

    SettingsSection absentFooter("Privacy", std::nullopt);
    EXPECT_EQ(absentFooter.footer(), nullptr) << "an absent optional footer is no footer";
    // The anchor is made from the title, which is why scroll requests address a section by its
    // visible title.
    EXPECT_EQ(absentFooter.anchor(), SettingsSectionAnchor{"Privacy"});
    EXPECT_EQ(absentFooter.header()->text(), "Privacy");

    // A null QString is still a footer that was given; only nullopt means none. Code that passes
    // on an optional text must not turn nullopt into an empty string, or the section gains an
    // empty footer area.
    SettingsSection emptyFooter("Privacy", QString());
    EXPECT_NE(emptyFooter.footer(), nullptr) << "a footer that draws nothing still has its area";

    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* section = new SettingsSection("Storage", longText, &window);
    section->addRow(new SettingsRow("Keep history", new QPushButton("Forever")));
    section->addRow(new SettingsRow("Maximum clips", new QLineEdit("500")));
    layout->addWidget(section);
    window.resize(360, 10);
    window.show();
    QApplication::processEvents();
    window.resize(360, window.heightForWidth(360));
    QApplication::processEvents();
    auto* footer = qobject_cast<QLabel*>(section->footer());
    ASSERT_NE(footer, nullptr);
    EXPECT_GT(footer->height(), 2 * footer->fontMetrics().height()) << "the footer wraps within the section";
    EXPECT_LE(footer->geometry().right(), section->width());
    EXPECT_EQ(footer->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    EXPECT_EQ(section->rows().size(), 2);
    expectNothingClipped(window);
}

TEST_F(SettingsKitViewTest, CardsSwapTheirColoursWithTheScheme) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* card = new SettingsCard(&window);
    auto* shortRow = new SettingsRow("Email", new QLineEdit());
    auto* longRow = new SettingsRow("A much longer label for the second row of the card", new QPushButton("Send Code"));
    card->addRow(shortRow);
    card->addRow(longRow);
    layout->addWidget(card);
    window.resize(420, 200);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(card->fillColor(), DesignStyle::toQColor(RGBAColor{0.946, 0.95, 0.954, 1}));
    // The border is translucent black here and translucent white in the dark scheme, so it is
    // compared with its alpha, 31 and 23 of 255.
    EXPECT_EQ(card->borderColor(), QColor(0, 0, 0, 31));
    // The controls line up at the trailing edge, the labels at the leading edge.
    EXPECT_EQ(shortRow->mapTo(card, shortRow->control()->geometry().topRight()).x(),
              longRow->mapTo(card, longRow->control()->geometry().topRight()).x());
    EXPECT_EQ(shortRow->mapTo(card, shortRow->label()->pos()).x(), 16);
    EXPECT_EQ(longRow->mapTo(card, longRow->label()->pos()).x(), 16);
    const QImage light = card->grab().toImage();
    // Reads back a painted pixel, halfway across and 8 pixels down, to show that the fill is
    // really drawn and not just reported by fillColor().
    EXPECT_EQ(QColor(light.pixel(card->width() / 2, 8)).rgb(), card->fillColor().rgb());

    useScheme(ColorScheme::dark);
    QApplication::processEvents();
    EXPECT_EQ(card->fillColor(), QColor(31, 31, 31));
    EXPECT_EQ(card->borderColor(), QColor(255, 255, 255, 23));
    const QImage dark = card->grab().toImage();
    EXPECT_EQ(QColor(dark.pixel(card->width() / 2, 8)).rgb(), QColor(31, 31, 31).rgb());
    expectNothingClipped(window);
}

TEST_F(SettingsKitViewTest, EmptyAndLoadingStates) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* bare = new SettingsEmptyState("tray", "No rules yet", std::nullopt, &window);
    auto* captioned = new SettingsEmptyState("hand.raised", "No applications excluded", longText, &window);
    auto* loading = new SettingsLoadingState("Measuring the storage of your history, which can take a moment "
                                             "when there are many clips",
                                             &window);
    layout->addWidget(bare);
    layout->addWidget(captioned);
    layout->addWidget(loading);
    window.resize(320, 10);
    window.show();
    QApplication::processEvents();
    window.resize(320, window.heightForWidth(320));
    QApplication::processEvents();

    // Without a caption: the symbol and the headline only, and no gap where it would be.
    EXPECT_EQ(bare->caption(), nullptr);
    EXPECT_EQ(bare->layout()->count(), 2);
    // 16 above, 8 between symbol and headline, 16 below: a symbol 30 high and a headline 20 high
    // make 90. The window was given exactly the height its layout asked for, so there is no
    // surplus to stretch the widget and spoil the sum.
    EXPECT_EQ(bare->height(), 16 + bare->symbol()->height() + 8 + bare->headline()->height() + 16);
    EXPECT_TRUE(bare->symbol()->accessibleName().isEmpty());
    EXPECT_NEAR(bare->symbol()->x() + bare->symbol()->width() / 2.0, bare->width() / 2.0, 1.0) << "centred";
    // A long caption wraps onto centred lines.
    ASSERT_NE(captioned->caption(), nullptr);
    EXPECT_GT(captioned->caption()->height(), 2 * captioned->caption()->fontMetrics().height());
    EXPECT_TRUE(captioned->caption()->alignment() & Qt::AlignHCenter);
    // The loading state: one element named by its text; the spinner turns, centred on the text.
    EXPECT_EQ(loading->accessibleName(), loading->text()->text());
    EXPECT_TRUE(loading->spinner()->isSpinning());
    EXPECT_GT(loading->text()->height(), loading->text()->fontMetrics().height()) << "the text wraps";
    EXPECT_NEAR(loading->spinner()->geometry().center().y(), loading->text()->geometry().center().y(), 1);
    expectNothingClipped(window);
    window.hide();
    // Hiding the window must stop the spinner, so that it does not go on animating where nobody
    // sees it.
    EXPECT_FALSE(loading->spinner()->isSpinning());
}

TEST_F(SettingsKitViewTest, RoundedFieldsFollowTheScheme) {
    QLineEdit field;
    vlRoundedTextFieldStyle(field);
    EXPECT_TRUE(field.styleSheet().contains("border-radius: 6px"));
    const QString light = field.styleSheet();
    useScheme(ColorScheme::dark);
    // The style sheet is text with the colours written into it, so it has to be built anew when
    // the scheme changes. That may happen a little later, hence the wait.
    EXPECT_TRUE(waitUntil([&] { return field.styleSheet() != light; }, 500));
}

TEST_F(SettingsKitViewTest, ARoundedFieldInAWindowTakesTheBaseOfEachSchemeItIsSwitchedTo) {
    // As in a settings pane: styled before it has a parent, then placed in a window already shown.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    window.show();
    QApplication::processEvents();
    auto* field = new QLineEdit;
    vlRoundedTextFieldStyle(*field);
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->addWidget(field);
    layout->addWidget(holder);
    const auto baseOf = [](ColorScheme scheme) {
        // HexArgb yields "#AARRGGBB". The search below succeeds only if the style sheet writes the
        // base colour in this same form, alpha first.
        return DesignPalette::make(scheme).color(QPalette::Base).name(QColor::HexArgb);
    };
    ASSERT_TRUE(waitUntil([&] { return field->styleSheet().contains(baseOf(ColorScheme::light)); }, 1000))
        << field->styleSheet().toStdString();
    // Light was checked just above, so the loop starts with dark. It then goes back and forth once
    // more, which an update that works only the first time would not survive.
    for (const auto scheme : {ColorScheme::dark, ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        EXPECT_TRUE(waitUntil([&] { return field->styleSheet().contains(baseOf(scheme)); }, 1000))
            << rawValue(scheme) << ": " << field->styleSheet().toStdString();
    }
}

class SettingsFormTest : public SettingsKitViewTest {
protected:
    // A pane of five sections, one without a title, in a window too short to show them all.
    void SetUp() override {
        SettingsKitViewTest::SetUp();
        form = std::make_unique<SettingsForm>();
        for (const char* title : {"General", "", "Privacy", "Storage", "About"}) {
            // The empty title selects the constructor without one, which puts a section with no
            // anchor among the others. Every section gets rows "Row 0" to "Row 3", so a row's
            // title alone does not identify it; the marking test depends on that.
            auto* section = *title ? new SettingsSection(QString(title)) : new SettingsSection();
            for (int i = 0; i < 4; ++i) section->addRow(new SettingsRow(QString("Row %1").arg(i), new QPushButton("Do")));
            form->addSection(section);
        }
        // The form is sized but not shown, so that a test can publish a request before the pane
        // first appears.
        form->resize(420, 300);
        QObject::connect(form.get(), &SettingsForm::scrollStarted,
                         [this](const QString& title, int position) { scrolls.emplace_back(title, position); });
    }

    // Gives a section's top edge in the coordinates of the scrolled content, which do not change
    // while scrolling. It equals the scroll bar value that puts the section at the top: a section
    // 400 pixels down needs the value 400. Untitled sections are passed over, and -1 means no
    // title matched.
    int topOf(const QString& title) const {
        for (auto* section : form->sections()) {
            if (section->anchor() && section->anchor()->title == title.toStdString()) {
                return section->mapTo(form->widget(), QPoint(0, 0)).y();
            }
        }
        return -1;
    }

    std::unique_ptr<SettingsForm> form;
    std::vector<std::pair<QString, int>> scrolls;
};

TEST_F(SettingsFormTest, ARequestScrollsItsSectionToTheTopOneTurnLater) {
    form->show();
    QApplication::processEvents();
    EXPECT_TRUE(scrolls.empty()) << "no request, no scroll";

    // A request pairs a section with a token. The form reports the start of the scroll with its
    // final position, while the bar may get there later, so the start and the arrival are waited
    // for separately.
    form->setScrollTarget(SettingsScrollTarget{{"Privacy"}, 1});
    EXPECT_TRUE(scrolls.empty()) << "never inside the call that asked";
    ASSERT_TRUE(waitUntil([&] { return !scrolls.empty(); }));
    EXPECT_EQ(scrolls.back(), std::make_pair(QString("Privacy"), topOf("Privacy")));
    ASSERT_TRUE(waitUntil([&] { return form->verticalScrollBar()->value() == topOf("Privacy"); }, 3000));

    // Re-publishing the same value is no change; a new token for the same section is.
    form->verticalScrollBar()->setValue(0);
    form->setScrollTarget(SettingsScrollTarget{{"Privacy"}, 1});
    QApplication::processEvents();
    EXPECT_EQ(scrolls.size(), 1u);
    form->setScrollTarget(SettingsScrollTarget{{"Privacy"}, 2});
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 2; }));
    ASSERT_TRUE(waitUntil([&] { return form->verticalScrollBar()->value() == topOf("Privacy"); }, 3000));

    // The last section scrolls as far as the content allows.
    form->setScrollTarget(SettingsScrollTarget{{"About"}, 3});
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 3; }));
    // The last section is too near the end to reach the top of the viewport, so the reported
    // position is the bar's maximum and not the section's own top.
    EXPECT_EQ(scrolls.back().second, form->verticalScrollBar()->maximum());

    // No match: the position stays; clearing the request scrolls nowhere.
    const int before = form->verticalScrollBar()->value();
    form->setScrollTarget(SettingsScrollTarget{{"Missing"}, 4});
    form->setScrollTarget(std::nullopt);
    // Scrolls start a turn after the request, so checking at once would prove nothing. Several
    // rounds of events give a wrongly accepted request time to show up in the log.
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    EXPECT_EQ(scrolls.size(), 3u);
    // The scroll to "About" may still have been under way when the value was noted. It must run on
    // to its end, so the final value can be larger than the noted one but not smaller.
    ASSERT_TRUE(waitUntil([&] { return form->verticalScrollBar()->value() == form->verticalScrollBar()->maximum(); }));
    EXPECT_GE(form->verticalScrollBar()->value(), before);
}

TEST_F(SettingsFormTest, TheRowASearchFoundIsMarkedInItsSectionAndShown) {
    form->show();
    QApplication::processEvents();
    // The title is set first and the section request second. The mark appears only once the
    // request is handled, which is why markedRow() is waited for.
    form->setMarkedRow(QString("Row 3"));
    form->setScrollTarget(SettingsScrollTarget{{"Privacy"}, 1});
    ASSERT_TRUE(waitUntil([&] { return form->markedRow() != nullptr; }));
    SettingsRow* row = form->markedRow();
    EXPECT_EQ(row->title(), "Row 3");
    EXPECT_TRUE(row->isMarked());
    SettingsSection* privacy = nullptr;
    for (auto* section : form->sections()) {
        if (section->anchor() && section->anchor()->title == "Privacy") privacy = section;
    }
    ASSERT_TRUE(privacy);
    EXPECT_TRUE(privacy->isAncestorOf(row)) << "the row of the section scrolled to, not another section's Row 3";
    int marked = 0;
    // Five rows carry this title, one in each section, so the whole form is counted to show that
    // just one of them is marked.
    for (auto* any : form->findChildren<SettingsRow*>()) marked += any->isMarked() ? 1 : 0;
    EXPECT_EQ(marked, 1);
    // Once the scroll has ended the whole row is in the visible area.
    ASSERT_TRUE(waitUntil(
        [&] {
            // Mapped to the viewport, the position changes as the form scrolls. The row is fully
            // shown when its top is not negative and its bottom is not below the viewport's
            // height.
            const int top = row->mapTo(form->viewport(), QPoint(0, 0)).y();
            return top >= 0 && top + row->height() <= form->viewport()->height();
        },
        3000));

    // A result that is a whole section marks nothing, and the earlier mark goes.
    form->setMarkedRow(std::nullopt);
    form->setScrollTarget(SettingsScrollTarget{{"Storage"}, 2});
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 2; }));
    EXPECT_EQ(form->markedRow(), nullptr);
    EXPECT_FALSE(row->isMarked());
}

TEST_F(SettingsFormTest, APaneShownWithARequestScrollsOnAppearance) {
    // A request published while the form is hidden is kept and starts no scroll until the form is
    // shown.
    form->setScrollTarget(SettingsScrollTarget{{"Storage"}, 7});
    EXPECT_TRUE(scrolls.empty());
    form->show();
    ASSERT_TRUE(waitUntil([&] { return !scrolls.empty(); }));
    EXPECT_EQ(scrolls.back().first, "Storage");
    // Shown again while the request is still published: it scrolls again.
    form->hide();
    form->show();
    ASSERT_TRUE(waitUntil([&] { return scrolls.size() == 2; }));
}

} // namespace
} // namespace velmora::testing
