// Pictures of the account deletion sheet on the real screen, in light and dark: empty, confirmed,
// with the code block, busy and with an error; skipped unless VELMORA_SCREENSHOT_DIR is set.
#include "tests/app/account_deletion/views/DeletionSheetFixture.hpp"

namespace velmora {
namespace DeletionSheetPicturesTests {

// Uses the deletion fixture unchanged apart from the skip and the picture names.
class DeletionSheetPictures : public testing::DeletionSheetOverService {
protected:
    // GTEST_SKIP returns from here, so without the variable the base fixture is not set up and the
    // test body does not run. Only its presence is tested; an empty value counts as set.
    void SetUp() override {
        if (!std::getenv("VELMORA_SCREENSHOT_DIR")) GTEST_SKIP() << "VELMORA_SCREENSHOT_DIR is not set";
        testing::DeletionSheetOverService::SetUp();
    }
    // The scheme is part of the name so that the dark round does not overwrite the light one; the
    // state "busy" gives a name ending in "-busy".
    static std::string named(ColorScheme scheme, const char* state) {
        return std::string("delete-account-") + schemeName(scheme) + "-" + state;
    }
};

TEST_F(DeletionSheetPictures, EveryState) {
    const std::string owner = "margarethe.lindqvist@velmora.test";
    // One account serves both schemes, because neither round ends in a deletion.
    unlockedPasswordless(owner);
    for (const ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        useScheme(scheme);
        auto sheet = makeSheet();
        picture(*sheet, named(scheme, "empty"));
        retype(sheet->confirmationField(), QString::fromStdString(owner));
        picture(*sheet, named(scheme, "confirmed"));

        sheet->deleteButton()->click();
        ASSERT_TRUE(settle([&] { return sheet->showsCodeBlock() && !sheet->isBusy(); }));
        // A well-formed but wrong code yields the last three pictures: typed, under way, and
        // refused.
        retype(sheet->codeField(), "000000");
        picture(*sheet, named(scheme, "code"));

        // Holding the answer keeps the sheet busy for as long as the picture takes.
        service->holdAnswers(deleteRoute);
        sheet->deleteButton()->click();
        ASSERT_TRUE(settle([&] { return service->heldRequests(deleteRoute) >= 1; }));
        picture(*sheet, named(scheme, "busy"));
        service->releaseAnswers(deleteRoute);
        ASSERT_TRUE(settle([&] { return !sheet->errorText().isEmpty() && !sheet->isBusy(); }));
        picture(*sheet, named(scheme, "error"));
        sheet->cancelButton()->click();
        settle();
    }
}

} // namespace DeletionSheetPicturesTests
} // namespace velmora
