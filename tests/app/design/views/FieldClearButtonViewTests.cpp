/*
 * Checks the clear button that FieldClearButton::addTo puts into a line edit: when it shows, what
 * signals its click sends, and how it is drawn. The button is reached as a QAction of the field
 * and triggered directly, without a mouse. The drawing test compares the icon before and after a
 * palette change and looks at the process's memory map to see that no image format plug-in came in
 * with it.
 */
#include "DesignViewsSupport.hpp"

#include "app/design/views/FieldClearButton.hpp"

#include <QAction>
#include <QFile>

namespace velmora::testing {
namespace {

class FieldClearButtonTest : public DesignViewTest {};

// Whether any of Qt's image format plug-ins is mapped into this process.
bool anImageFormatPluginIsLoaded() {
    // On Linux this file lists every library mapped into the process with its path, and Qt keeps
    // these plug-ins in a folder named imageformats. Where the file cannot be opened, the answer
    // is false.
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly)) return false;
    return maps.readAll().contains("/imageformats/");
}

QAction* clearButtonOf(QLineEdit& field) {
    // Takes the last action, the one added most recently, and gives null for a field without
    // actions. The field keeps the action; callers only borrow it.
    const auto actions = field.actions();
    return actions.isEmpty() ? nullptr : actions.back();
}

TEST_F(FieldClearButtonTest, ItShowsWhileTheFieldHoldsTextAndEmptiesItAsAnEditWould) {
    QLineEdit field;
    FieldClearButton::addTo(field);
    QAction* button = clearButtonOf(field);
    ASSERT_NE(button, nullptr);
    EXPECT_FALSE(button->isVisible()) << "nothing to clear yet";

    field.setText(QStringLiteral("tomato"));
    EXPECT_TRUE(button->isVisible());
    QStringList edits;
    int changes = 0;
    // Connected after setText, so only the clearing is counted. Qt sends textEdited for a person's
    // edits and not for setText or clear, so this signal tells the two apart.
    QObject::connect(&field, &QLineEdit::textEdited, [&edits](const QString& text) { edits.append(text); });
    QObject::connect(&field, &QLineEdit::textChanged, [&changes] { ++changes; });
    button->trigger();
    EXPECT_TRUE(field.text().isEmpty());
    // This one is fatal because front() on an empty list is undefined.
    ASSERT_EQ(edits.size(), 1) << "a search reacts to the clearing as to a person's edit";
    EXPECT_TRUE(edits.front().isEmpty());
    EXPECT_EQ(changes, 1);
    EXPECT_FALSE(button->isVisible());

    button->trigger(); // an empty field: nothing happens, nothing is told
    EXPECT_EQ(edits.size(), 1);
}

TEST_F(FieldClearButtonTest, ItTakesThePlaceholderColourOfEachSchemeAndLoadsNoImagePlugin) {
    // Qt's own clear button read its picture through every image format plug-in there is.
    const bool loadedBefore = anImageFormatPluginIsLoaded();
    QWidget window;
    auto* field = new QLineEdit(&window);
    FieldClearButton::addTo(*field);
    field->setText(QStringLiteral("tomato"));
    window.show();
    QApplication::processEvents();
    if (!loadedBefore) {
        EXPECT_FALSE(anImageFormatPluginIsLoaded());
    }

    QAction* button = clearButtonOf(*field);
    ASSERT_NE(button, nullptr);
    const QImage light = button->icon().pixmap(16, 16).toImage();
    useScheme(ColorScheme::dark);
    // Lets the palette change reach the field and its button before the icon is fetched again.
    QApplication::processEvents();
    const QImage dark = button->icon().pixmap(16, 16).toImage();
    EXPECT_NE(light, dark) << "the button is drawn again in the dark scheme's colour";
    // A null image would also differ from the light one, so the comparison above needs this to
    // prove that something was drawn.
    EXPECT_FALSE(dark.isNull());
}

} // namespace
} // namespace velmora::testing
