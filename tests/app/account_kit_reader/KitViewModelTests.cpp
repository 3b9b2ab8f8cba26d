/*
 * Hands kit files to the account model's sign-in and recovery forms and checks the fields and
 * messages that result. The fixture puts its own reader and queue into the model's dependencies,
 * so a file travels from the form through the reader and back into the form's fields. Tests swap
 * the reader for one with a failing helper, or for one that holds its first read back to control
 * the order of events. A swap builds a new model, so fields have to be set after it.
 */
#include "KitFiles.hpp"

#include "tests/app/account_support/AccountModelFixture.hpp"

#include "app/account/EmergencyKitHelperReader.hpp"
#include "core/account/keys/AccountSecretKey.hpp"
#include "platform/runtime/SerialQueue.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace velmora {
namespace {

// Sign-in looks for the Secret Key and recovery for the Recovery Key, so one useless file yields a
// different message in each form.
const std::string noSecretKey = "No Secret Key was found in that file. Choose your Velmora Emergency Kit PDF.";
const std::string noRecoveryKey = "No Recovery Key was found in that file. Choose your Velmora Emergency Kit PDF.";

// The model as the program builds it: kits read through the reading helper on a queue of their own.
class KitFilesInTheModel : public testing::AccountViewModelOverService {
protected:
    void SetUp() override {
        // Installed before the base SetUp so that a model built there already gets this reader.
        // The lambda looks up the reader member each time it runs, which is what lets useReader
        // replace it later.
        adjustDependencies = [this](AccountViewModel::Dependencies& v) {
            v.kitPDFReader = reader;
            v.kitReading = &kitQueue;
        };
        testing::AccountViewModelOverService::SetUp();
    }

    // Hands the model a reader of its own (kept until the end of the test).
    void useReader(std::shared_ptr<const EmergencyKitPDFReader> other) {
        // The member has to change first: makeModel takes whatever reader it holds at that moment.
        reader = std::move(other);
        model = makeModel();
    }

    void applySignIn(const Bytes& file) {
        run(model->signIn().applyEmergencyKitSignIn(std::string(file.begin(), file.end())));
    }

    SerialQueue kitQueue{"kit-reading"};
    std::shared_ptr<const EmergencyKitPDFReader> reader =
        std::make_shared<const EmergencyKitHelperReader>(VELMORA_KIT_READ_HELPER);
    testing::TemporaryFolder folder;
    const std::string email = "grace@velmora.test";
    const std::string key = testing::fixedSecretKey(email);
};

TEST_F(KitFilesInTheModel, BothKitFormsFillTheirFieldsFromTheKitPDF) {
    const Bytes kit = testing::kitPDF(email, key, true);
    const std::optional<Bytes> packed = testing::compressedCopy(kit, folder);
    if (!packed) GTEST_SKIP() << "qpdf is not installed";
    // Guards the premise of the compressed case: if the key could be found in the bytes, a filled
    // field would not prove that the helper had read the file.
    ASSERT_EQ(testing::asText(*packed).find(key), std::string::npos) << "only a PDF reader finds the key";
    const std::pair<const char*, Bytes> files[] = {{"as the app writes it", kit}, {"saved compressed", *packed}};
    for (const auto& [name, file] : files) {
        SCOPED_TRACE(name);
        // Both rounds share one model, so the fields are reset. The address must be empty to be
        // filled, and "typed" shows that the kit's key replaces what was there.
        model->email.set("");
        model->signIn().secretKeyInput.set("typed");
        applySignIn(file);
        EXPECT_EQ(model->errorMessage.get(), std::nullopt);
        EXPECT_EQ(model->email.get(), email) << "the kit's address fills the empty address field";
        EXPECT_EQ(model->signIn().secretKeyInput.get(), key);
        EXPECT_TRUE(model->signIn().needsSecretKey.get());

        model->email.set(email);
        model->recovery().recoveryKeyInput.set("typed");
        run(model->recovery().applyEmergencyKitRecovery(std::string(file.begin(), file.end())));
        EXPECT_EQ(model->errorMessage.get(), std::nullopt);
        // The field receives the key in its grouped form, not as the bare hex digits the kit was
        // built from.
        EXPECT_EQ(model->recovery().recoveryKeyInput.get(), EmergencyKitDocument::grouped(testing::kitRecoveryHex));
    }
}

TEST_F(KitFilesInTheModel, FilesThatGiveNoKeySayNoneWasFound) {
    const Bytes kit = testing::kitPDF(email, key, true);
    const Bytes hostile = testing::manyPagesPDF(3000);
    struct Case {
        const char* name;
        Bytes file;
        std::optional<std::filesystem::path> helper; // a stand-in for the reading helper
    };
    const std::vector<Case> cases = {
        {"a damaged kit", testing::damagedPDF(kit), std::nullopt},
        {"a PDF of something else", testing::otherDocumentPDF(), std::nullopt},
        {"a PDF of thousands of pages", testing::manyPagesPDF(3000), std::nullopt},
        // Files that kill the helper, or keep it busy past its time: as if they did.
        {"a file whose helper is killed", hostile, testing::stubHelper(folder, "killed", "kill -9 $$")},
        {"a file whose helper never answers", hostile, testing::stubHelper(folder, "stuck", "exec sleep 30")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.helper) useReader(std::make_shared<const EmergencyKitHelperReader>(*c.helper, std::chrono::milliseconds(300)));
        // Set after useReader, which may just have replaced the model and its fields.
        model->email.set(email);
        model->signIn().secretKeyInput.set("typed");
        applySignIn(c.file);
        EXPECT_EQ(model->errorMessage.get(), noSecretKey);
        // A file that gives nothing must not cost the user what is already in the field.
        EXPECT_EQ(model->signIn().secretKeyInput.get(), "typed");

        model->recovery().recoveryKeyInput.set("typed");
        run(model->recovery().applyEmergencyKitRecovery(std::string(c.file.begin(), c.file.end())));
        EXPECT_EQ(model->errorMessage.get(), noRecoveryKey);
        EXPECT_EQ(model->recovery().recoveryKeyInput.get(), "typed");
    }
}

// A reader whose first read waits until the test lets it go.
class HeldFirstRead : public EmergencyKitPDFReader {
public:
    explicit HeldFirstRead(std::shared_ptr<const EmergencyKitPDFReader> inner) : inner_(std::move(inner)) {}
    std::optional<std::vector<Page>> pages(const Bytes& data) const override {
        std::unique_lock lock(mutex_);
        // Only the call that finds the counter at 0 waits. Waiting gives up the mutex, so other
        // reads and release() can proceed, and the condition keeps a release that came before the
        // wait from being missed.
        if (reads_++ == 0) released_.wait(lock, [this] { return released; });
        // Unlocked before the real read, so that a slow helper does not block release() or another
        // read.
        lock.unlock();
        return inner_->pages(data);
    }
    void release() const {
        {
            // Setting the flag under the mutex keeps it from falling between the waiting read's
            // check and its sleep, where the wake-up would be lost.
            std::lock_guard lock(mutex_);
            released = true;
        }
        released_.notify_all();
    }

private:
    std::shared_ptr<const EmergencyKitPDFReader> inner_;
    // Readers are shared as pointers to const and pages() is const, so the state that changes has
    // to be mutable.
    mutable std::mutex mutex_;
    mutable std::condition_variable released_;
    mutable int reads_ = 0;
    mutable bool released = false;
};

TEST_F(KitFilesInTheModel, OnlyTheLatestKitHandedOverCounts) {
    const auto held = std::make_shared<const HeldFirstRead>(reader);
    useReader(held);
    const std::string otherEmail = "ada@velmora.test";
    const std::string otherKey = testing::fixedSecretKey(otherEmail, 11);
    const Bytes first = testing::kitPDF(otherEmail, otherKey, true);
    const Bytes second = testing::kitPDF(email, key, true);
    model->email.set("");

    JoinHandle<void> slow =
        spawn(main, model->signIn().applyEmergencyKitSignIn(std::string(first.begin(), first.end())));
    // Lets the first kit be handed over before the second is started; the order of the two is what
    // the test is about.
    main.runUntilIdle();
    JoinHandle<void> fast =
        spawn(main, model->signIn().applyEmergencyKitSignIn(std::string(second.begin(), second.end())));
    main.runUntilIdle();
    // Released only once both kits are handed over, so the first one's result arrives when a newer
    // kit has already taken its place.
    held->release();
    ASSERT_TRUE(runUntil([&] { return slow.isDone() && fast.isDone(); }));
    // The address field started empty, so a first kit that still counted could have filled it with
    // the other address.
    EXPECT_EQ(model->email.get(), email);
    EXPECT_EQ(model->signIn().secretKeyInput.get(), key) << "the first kit, read last, changes nothing";
    EXPECT_EQ(model->errorMessage.get(), std::nullopt);
}

} // namespace
} // namespace velmora
