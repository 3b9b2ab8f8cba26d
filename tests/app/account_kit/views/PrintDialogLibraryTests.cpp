/*
 * Checks how a print dialog is opened through a library that is loaded at run time, and what the
 * job handed to it is told. Each test gives open a job made of plain function pointers over a
 * Seen, which counts the calls; the Seen must therefore live until the job is released. One test
 * follows a dialog from opening to deletion, the other goes through libraries that fail to load.
 * In both the job has to be released exactly once.
 */
#include "app/account/views/PrintDialogLibrary.hpp"
#include "tests/app/shell/views/TestApplication.hpp"

#include <QCoreApplication>
#include <QDialog>
#include <QPointer>
#include <QWidget>

#include "tests/support/LibraryLoadFailures.hpp"

#include <gtest/gtest.h>

namespace velmora::print_dialog_library_tests {

// What a job was told.
struct Seen {
    int printed = 0;
    int notPrinted = 0;
    int released = 0;
};

PrintDialogLibrary::Job jobTelling(Seen& seen) {
    PrintDialogLibrary::Job job;
    job.context = &seen;
    // Claims success without drawing anything; these tests only look at how the job ends.
    job.print = [](void*, QPagedPaintDevice&) { return true; };
    job.finished = [](void* context, bool printed) {
        auto& told = *static_cast<Seen*>(context);
        ++(printed ? told.printed : told.notPrinted);
    };
    job.release = [](void* context) { ++static_cast<Seen*>(context)->released; };
    return job;
}

class PrintDialogLibraryTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { testing::ensureTestApplication(); }
};

// This program does not link Qt Print Support: the dialog comes from the
// library beside it, loaded with the first page printed.
TEST_F(PrintDialogLibraryTest, TheLibraryBesideTheProgramOpensQtsPrintDialogAndTellsTheJobOnce) {
    QWidget window;
    window.show();
    Seen seen;
    std::string failure;
    QPointer<QDialog> dialog = PrintDialogLibrary::beside().open(&window, jobTelling(seen), failure);
    ASSERT_NE(dialog, nullptr) << failure;
    EXPECT_TRUE(dialog->inherits("QPrintDialog"));
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(seen.released, 0);

    dialog->reject();
    dialog->done(QDialog::Accepted); // a second close tells nothing more
    EXPECT_EQ(seen.notPrinted, 1);
    EXPECT_EQ(seen.printed, 0);
    // Deleted once closed; the job's context goes with it.
    for (int turn = 0; turn < 20 && dialog; ++turn) {
        // processEvents alone may leave deferred deletions waiting when no event loop is running,
        // so they are sent by name.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(seen.released, 1);
}

TEST_F(PrintDialogLibraryTest, ALibraryThatCannotBeLoadedOpensNothingReleasesTheJobAndSaysWhich) {
    const auto cases =
        velmora::testing::libraryLoadFailures("libvelmora_print.so", "libvelmora_no_such_printing.so",
                                              "velmora_no_such_printing", "the print dialog library is not available");
    QWidget window;
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        PrintDialogLibrary library(test.library, test.function);
        // The second attempt uses the same library object, so a failed load must be reported again
        // and must release the new job too.
        for (int attempt = 0; attempt < 2; ++attempt) {
            Seen seen;
            std::string failure;
            EXPECT_EQ(library.open(&window, jobTelling(seen), failure), nullptr);
            EXPECT_NE(failure.find(test.said), std::string::npos) << failure;
            EXPECT_EQ(seen.released, 1);
            EXPECT_EQ(seen.printed + seen.notPrinted, 0);
        }
    }
    EXPECT_TRUE(window.findChildren<QDialog*>().isEmpty());
}

} // namespace velmora::print_dialog_library_tests
