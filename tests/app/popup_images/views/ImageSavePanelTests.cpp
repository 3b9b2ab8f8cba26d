/*
 * Runs the real save dialog and checks the formats it offers and the path it returns. `choosePath`
 * blocks until the dialog closes, so the action on the dialog is queued beforehand and runs inside
 * the dialog's own event loop. The action has to accept or reject the dialog, or the call would
 * not return.
 */
#include "app/popup/views/ImageSavePanel.hpp"
#include "tests/app/design/views/DesignViewsSupport.hpp"
#include "tests/support/TemporaryFolder.hpp"

#include <QComboBox>
#include <QFileDialog>
#include <QTimer>

namespace velmora::testing {
namespace {

class ImageSavePanelTest : public DesignViewTest {
protected:
    // Runs `act` on the dialog once it is up, then lets choosePath return.
    std::optional<std::string> choose(const std::function<void(QFileDialog&)>& act) {
        // A timer of zero fires only once an event loop runs, which here is the one the blocking
        // call starts.
        QTimer::singleShot(0, [act] {
            ASSERT_TRUE(waitUntil([] { return qobject_cast<QFileDialog*>(QApplication::activeModalWidget()) != nullptr; }));
            act(*qobject_cast<QFileDialog*>(QApplication::activeModalWidget()));
        });
        return ImageSavePanel::choosePath();
    }
};

TEST_F(ImageSavePanelTest, OffersTheThreeFormatsAndProposesTheName) {
    std::vector<QString> filters;
    QString title;
    const auto chosen = choose([&](QFileDialog& dialog) {
        title = dialog.windowTitle();
        for (const QString& filter : dialog.nameFilters()) filters.push_back(filter);
        // The condition is never true, so this simply waits for the given 300 ms.
        waitUntil([] { return false; }, 300); // the folder's listing arrives
        for (const auto scheme : {ColorScheme::light, ColorScheme::dark}) {
            useScheme(scheme);
            waitUntil([] { return false; }, 100);
            keepPicture(dialog, scheme == ColorScheme::light ? "image-save-light" : "image-save-dark");
        }
        useScheme(ColorScheme::light);
        dialog.reject();
    });
    EXPECT_EQ(chosen, std::nullopt) << "cancelling saves nothing";
    EXPECT_EQ(title, "Save Image");
    EXPECT_EQ(filters, (std::vector<QString>{"PNG image (*.png)", "JPEG image (*.jpg *.jpeg)", "TIFF image (*.tif *.tiff)"}));
}

TEST_F(ImageSavePanelTest, TheChosenTypeGivesANameWithoutExtensionItsSuffix) {
    TemporaryFolder folder;
    const auto chosen = choose([&](QFileDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(folder.path().string()));
        dialog.selectNameFilter("JPEG image (*.jpg *.jpeg)");
        // The filter is selected in code, so the signal of a user's choice is sent by hand for
        // whatever listens to it.
        emit dialog.filterSelected("JPEG image (*.jpg *.jpeg)");
        dialog.selectFile("receipt");
        // `accept` is protected in `QFileDialog`, but as a slot it can be reached by name through
        // the meta-object.
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(std::filesystem::path(*chosen).filename(), "receipt.jpg");
}

} // namespace
} // namespace velmora::testing
