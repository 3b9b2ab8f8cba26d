/*
 * Builds a window out of the settings kit's widgets and shows it under a light, a dark and an
 * increased-contrast dark palette, then lays the shipped icons out on a sheet of their own. Every
 * test follows the same order: choose the palette, construct the widgets, show them, run the event
 * loop so that layouts settle, and then measure. The measuring goes through expectNothingClipped,
 * and keepPicture saves an image when the screenshot folder is set. The widgets are real and
 * mostly static, so the tests check layout and leave colours to the person who looks at the
 * pictures.
 */
#include "DesignViewsSupport.hpp"

#include "app/design/VLColors.hpp"
#include "app/design/VLPalette.hpp"
#include "app/design/views/BrandButtons.hpp"
#include "app/design/views/DesignLabel.hpp"
#include "app/design/views/GlassBackground.hpp"
#include "app/design/views/SettingLabel.hpp"
#include "app/design/views/SettingsChoiceRow.hpp"
#include "app/design/views/SettingsComponents.hpp"
#include "app/design/views/SettingsControls.hpp"
#include "app/design/views/SymbolIcons.hpp"
#include "app/design/views/VLBadge.hpp"

#include <QDirIterator>
#include <QEnterEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora::testing {
namespace {

// A window of every piece of the kit, for a person to look at (VELMORA_SCREENSHOT_DIR) and for
// the layout checks that hold for all of them together.
class Gallery : public QWidget {
public:
    // The two halves share the width by stretch factors 3 and 2 with no margin or spacing between
    // them. At the usual 860 pixels that gives the form about 516 and the side column about 344,
    // as long as neither needs more as its minimum.
    Gallery() {
        setAutoFillBackground(true);
        auto* columns = new QHBoxLayout(this);
        columns->setContentsMargins(0, 0, 0, 0);
        columns->setSpacing(0);
        columns->addWidget(makeForm(), 3);
        columns->addWidget(makeSide(), 2);
    }

    // Backing state for the two toggle rows, whose bindings reach it through a captured this. One
    // starts on and the other off, so a single picture shows both positions.
    bool toggleA = true;
    bool toggleB = false;

private:
    // Returns the form without a parent; the constructor's addWidget hands it to the window. The
    // rows are chosen for variety: with and without a subtitle, with a control, with a choice,
    // empty, loading and with plain buttons.
    QWidget* makeForm() {
        auto* form = new SettingsForm();
        auto* general = new SettingsSection("General", QString("Velmora starts with your session and waits in the "
                                                               "tray. Nothing is sent anywhere."));
        general->addRow(new SettingsToggleRow("Launch at login", std::nullopt, std::nullopt, "power",
                                              SettingsToggleBinding([this] { return toggleA; },
                                                                    [this](bool v) { toggleA = v; })));
        general->addRow(new SettingsToggleRow("Play sounds", "A soft click when a clip is copied or pasted.",
                                              "Sounds follow the desktop's sound theme.", "bell",
                                              SettingsToggleBinding([this] { return toggleB; },
                                                                    [this](bool v) { toggleB = v; })));
        auto* field = new QLineEdit("500");
        // The fixed width keeps the field at number size whatever space the row has to offer.
        field->setFixedWidth(60);
        field->setAlignment(Qt::AlignRight);
        vlRoundedTextFieldStyle(*field);
        general->addRow(new SettingsRow("Maximum clips", "Older clips move to Recently Deleted.", std::nullopt,
                                        "tray.full", field));
        form->addSection(general);

        // The second argument of a section is left out here, a text in the section above,
        // std::nullopt in the next and an empty QString in the last, so all four ways of passing
        // it are laid out.
        auto* history = new SettingsSection("Keep History");
        // The three choice rows pass the flag pairs true/true, false/true and false/false, which
        // puts three different states side by side. Their last argument stays empty, as nothing in
        // these tests clicks them.
        history->addRow(new SettingsChoiceRow("Forever", "Clips stay until you delete them.", std::nullopt,
                                              std::nullopt, true, true, {}));
        history->addRow(new SettingsChoiceRow("30 days", "Clips older than a month are removed each day.",
                                              std::nullopt, "Pinned clips and snippets are never removed.", false,
                                              true, {}));
        history->addRow(new SettingsChoiceRow("Synced with iCloud", "Keep the history on every computer.",
                                              "iCloud sync has been removed.", std::nullopt, false, false, {}));
        form->addSection(history);

        auto* rules = new SettingsSection("Excluded Applications", std::nullopt);
        rules->addRow(new SettingsEmptyState("hand.raised", "No applications excluded",
                                             QString("Copies made in the applications you add here are never saved.")));
        form->addSection(rules);

        auto* storage = new SettingsSection("Storage", QString());
        storage->addRow(new SettingsLoadingState("Measuring the history…"));
        // A row takes one widget, so the two buttons travel in a carrier. Its layout margins are
        // set to zero because the style's default ones would push the buttons in from the edges of
        // the row.
        auto* buttons = new QWidget();
        auto* buttonRow = new QHBoxLayout(buttons);
        buttonRow->setContentsMargins(0, 0, 0, 0);
        buttonRow->addWidget(new BrandLinkButton("Show in Files"));
        // The stretch takes up the spare width and so pushes the two buttons to opposite ends of
        // the row.
        buttonRow->addStretch(1);
        buttonRow->addWidget(new BrandProminentButton("Clear History…"));
        storage->addRow(buttons);
        form->addSection(storage);
        // This floor goes into the gallery's own size hint. Without it the layout could give the
        // form less height than its sections need, and part of them would be missing from the
        // picture.
        form->setMinimumSize(470, 980);
        return form;
    }

    // Holds the pieces used outside a form: sheet title, body and help text, a card, buttons,
    // badges, glass and symbols. The stretch at the end of the column collects spare height at the
    // bottom, so the pieces keep their natural heights.
    QWidget* makeSide() {
        auto* side = new QWidget();
        auto* column = new QVBoxLayout(side);
        column->setContentsMargins(20, 20, 20, 20);
        column->setSpacing(14);
        column->addWidget(new SettingsSheetTitle("Create Your Account"));
        column->addWidget(new SettingsBodyText("Your clips are encrypted on this computer before they go anywhere.",
                                               false));

        auto* card = new SettingsCard();
        auto* email = new QLineEdit();
        email->setPlaceholderText("name@example.com");
        email->setFixedWidth(170);
        vlRoundedTextFieldStyle(*email);
        card->addRow(new SettingsRow("Email", email));
        auto* code = new QLineEdit();
        code->setPlaceholderText("6 digits");
        code->setFixedWidth(170);
        vlRoundedTextFieldStyle(*code);
        card->addRow(new SettingsRow("Confirmation code", code));
        column->addWidget(card);
        column->addWidget(new SettingsHelpText("We send a code to this address. It expires after ten minutes."));

        auto* buttons = new QHBoxLayout();
        auto* hovered = new BrandLinkButton("Hovered link");
        // No pointer moves in a test, so the hovered look comes from an enter event delivered by
        // hand. sendEvent returns only after delivery, which is why the event can live on the
        // stack. No leave event is sent here to undo it.
        QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
        QApplication::sendEvent(hovered, &enter);
        auto* disabledLink = new BrandLinkButton("Disabled");
        disabledLink->setEnabled(false);
        auto* disabled = new BrandProminentButton("Continue");
        disabled->setEnabled(false);
        buttons->addWidget(new BrandLinkButton("Link"));
        buttons->addWidget(hovered);
        buttons->addWidget(disabledLink);
        buttons->addStretch(1);
        buttons->addWidget(disabled);
        buttons->addWidget(new BrandProminentButton("Sign In"));
        // Until this call the buttons have no parent, because their layout is not attached to a
        // widget. Adding the layout to the column makes them children of the side widget.
        column->addLayout(buttons);

        auto* badges = new QHBoxLayout();
        badges->setSpacing(6);
        // The badges mix VLStatus and VLAccent colours with both the state and the classification
        // variant, to compare them in one row.
        badges->addWidget(new VLBadge("Active", VLStatus::positive, VLBadgeStyle::Variant::state));
        badges->addWidget(new VLBadge("Expiring", VLStatus::attention, VLBadgeStyle::Variant::state));
        badges->addWidget(new VLBadge("API Key", VLStatus::critical, VLBadgeStyle::Variant::classification));
        badges->addWidget(new VLBadge("JSON", VLAccent::data, VLBadgeStyle::Variant::classification));
        badges->addWidget(new VLBadge("Pinned", VLAccent::pinned, VLBadgeStyle::Variant::state));
        badges->addStretch(1);
        column->addLayout(badges);

        // Glass: the desktop's opaque path, and the content layer with the override and a tint.
        auto* glasses = new QHBoxLayout();
        // The colour pairs a near-white with a dark grey of 0.12 white, both used for the two
        // glasses so that they differ just in tint and environment.
        const DynamicColor opaque{"glass", RGBAColor{0.946, 0.95, 0.954, 1}, srgbWhite(0.12)};
        auto* reduced = new GlassBackground(GlassBackground::roundedRectangle(10), opaque, VLSurfaceLayer::content);
        auto* tinted = new GlassBackground(GlassBackground::roundedRectangle(10), opaque, VLSurfaceLayer::content,
                                           [](QPainter& painter, const QPainterPath& shape) {
                                               // The gradient runs corner to corner over the
                                               // shape's bounding box, but the fill goes through
                                               // the path itself, so the rounded corners stay free
                                               // of tint.
                                               QLinearGradient gradient(shape.boundingRect().topLeft(),
                                                                        shape.boundingRect().bottomRight());
                                               gradient.setColorAt(0, QColor(90, 140, 220));
                                               gradient.setColorAt(1, QColor(220, 110, 160));
                                               painter.fillPath(shape, gradient);
                                           });
        // Both values are set on the tinted glass alone. The other one keeps whatever its
        // environment gives it, which makes the two comparable next to each other.
        DesignStyle::setEnvironmentValue(tinted, DesignStyle::Keys::reduceTransparencyOverride, false);
        DesignStyle::setEnvironmentValue(tinted, DesignStyle::Keys::liquidGlassTintAmount, 0.8);
        for (auto [glass, text] : {std::pair<GlassBackground*, const char*>{reduced, "Opaque glass"},
                                   {tinted, "Tinted content"}}) {
            auto* inside = new QVBoxLayout(glass);
            inside->setContentsMargins(12, 10, 12, 10);
            inside->addWidget(new SettingsBodyText(text, false));
            inside->addWidget(new SettingsHelpText("VLGlassSecondaryText"));
            glass->setMinimumHeight(64);
            glasses->addWidget(glass);
        }
        column->addLayout(glasses);

        // Every shipped symbol, in the secondary grey and the accent.
        auto* icons = new QWidget();
        auto* grid = new QGridLayout(icons);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(6);
        // The names come from the icons compiled into the resources, so a newly shipped SVG joins
        // the grid without a change here. completeBaseName cuts only the last suffix:
        // "tray.full.svg" gives "tray.full", where baseName would stop at "tray".
        QDirIterator files(":/icons", {"*.svg"});
        QStringList names;
        while (files.hasNext()) names << QFileInfo(files.next()).completeBaseName();
        // Directory order is not promised, and sorting keeps every symbol in the same place from
        // one picture to the next.
        names.sort();
        int index = 0;
        for (const auto& name : names) {
            // Symbols 3, 10, 17 and so on get the accent. With twelve columns, number 17 lands in
            // row 1, column 5, so the accented ones wander across the grid instead of filling one
            // column.
            const bool accent = index % 7 == 3;
            auto* symbol = new SymbolView(name.toStdString(), FontSpec::style(TextStyle::title3),
                                          [accent](const DesignEnvironment& e) {
                                              return accent ? ForegroundStyle::of(SettingsTheme::accent(e.colorScheme, e.contrast))
                                                            : ForegroundStyle::hierarchical(HierarchyLevel::primary);
                                          });
            // The grid shows no names, so the tooltip is the way to tell which symbol is which.
            symbol->setToolTip(name);
            grid->addWidget(symbol, index / 12, index % 12);
            ++index;
        }
        column->addWidget(icons);
        column->addStretch(1);
        return side;
    }
};

// Adds nothing of its own; it gives these tests a suite name and brings in the shared application
// and the return to the light palette after each test.
class DesignGalleryTest : public DesignViewTest {};

// The palette is set before the gallery exists, so the widgets are built under the scheme they are
// pictured in. The checks come before the picture, but their failures do not stop the function, so
// a clipped layout is still saved for viewing.
void showGallery(ColorScheme scheme, const QString& name) {
    useScheme(scheme);
    Gallery gallery;
    // expandedTo takes the larger value in each direction: a hint of 900 by 700 would become 900
    // by 1000.
    gallery.resize(gallery.sizeHint().expandedTo(QSize(860, 1000)));
    gallery.show();
    QApplication::processEvents();
    // Gives the widget inside the form the size its contents ask for once the window is up. The
    // second run of the event loop lets that change reach the rows before their heights are read.
    for (auto* form : gallery.findChildren<SettingsForm*>()) form->widget()->adjustSize();
    QApplication::processEvents();
    expectNothingClipped(gallery);
    keepPicture(gallery, name);
}

TEST_F(DesignGalleryTest, LightGallery) { showGallery(ColorScheme::light, "design-gallery-light"); }

TEST_F(DesignGalleryTest, DarkGallery) { showGallery(ColorScheme::dark, "design-gallery-dark"); }

// Both the application contrast and the palette must be changed before the gallery is built.
// useScheme installs the ordinary dark palette, and the next call replaces it with the
// increased-contrast one.
TEST_F(DesignGalleryTest, IncreasedContrastGallery) {
    DesignStyle::setApplicationContrast(ColorSchemeContrast::increased);
    useScheme(ColorScheme::dark);
    QApplication::setPalette(DesignPalette::make(ColorScheme::dark, ColorSchemeContrast::increased));
    Gallery gallery;
    gallery.resize(gallery.sizeHint().expandedTo(QSize(860, 1000)));
    gallery.show();
    QApplication::processEvents();
    expectNothingClipped(gallery);
    keepPicture(gallery, "design-gallery-dark-increased-contrast");
    // The fixture's TearDown puts back the palette but not the contrast, so it is reset here, or
    // later tests in the same process would inherit it. The checks above are non-fatal, so a
    // failed one still lets control get this far.
    DesignStyle::setApplicationContrast(ColorSchemeContrast::standard);
}

} // namespace
} // namespace velmora::testing

namespace velmora::testing {
namespace {

// Every shipped symbol, large and named: the sheet to check a new icon against the others.
TEST_F(DesignGalleryTest, IconSheet) {
    // The sheet lives on the stack and owns everything placed in its grid, so the cells go with it
    // at the end of the test.
    QWidget sheet;
    sheet.setAutoFillBackground(true);
    auto* grid = new QGridLayout(&sheet);
    grid->setSpacing(10);
    QDirIterator files(":/icons", {"*.svg"});
    QStringList names;
    while (files.hasNext()) names << QFileInfo(files.next()).completeBaseName();
    names.sort();
    int index = 0;
    for (const auto& name : names) {
        // Symbol and name share a cell widget of their own, which keeps them together as one entry
        // in the grid.
        auto* cell = new QWidget();
        auto* column = new QVBoxLayout(cell);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* symbol = new SymbolView(name.toStdString(), FontSpec{std::nullopt, 30, std::nullopt, false}, {});
        column->addWidget(symbol, 0, Qt::AlignHCenter);
        auto* label = new DesignLabel(name, FontSpec::style(TextStyle::caption2), {});
        label->setAlignment(Qt::AlignHCenter);
        column->addWidget(label);
        // Eight cells to a row: the symbol with index 19 goes to row 2, column 3.
        grid->addWidget(cell, index / 8, index % 8);
        ++index;
    }
    // No size is set, so the window takes its size from the layout and grows with the number of
    // icons.
    sheet.show();
    QApplication::processEvents();
    expectNothingClipped(sheet);
    keepPicture(sheet, "design-icons");
}

} // namespace
} // namespace velmora::testing
