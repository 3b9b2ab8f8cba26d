#include "app/crypto/keychain/KeychainManager.hpp"
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "app/popup/PasteStackManager.hpp"
#include "app/popup/linkpreview/LinkHoverMetadataFetcher.hpp"
#include "app/shell/ShellClipCompanions.hpp"
#include "core/account/keychain/KeychainSeamItems.hpp"
#include "platform/foundation/NotificationCenter.hpp"
#include "platform/foundation/UserDefaults.hpp"
#include "platform/keychain/MemoryKeychainSeam.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/linkpreview/LinkPreviewFakes.hpp"

#include <gtest/gtest.h>

namespace velmora {
namespace {

// The history tells the clip's companions when a clip's data is removed; the
// shell's companions drop that clip's cached link preview and no other.
TEST(LinkPreviewCacheDropTest, RemovingAClipsDataDropsItsCachedPreviewOnly) {
    ManualExecutor main;
    testing::ScriptedTransport transport;
    LinkHoverMetadataFetcher fetcher(main, transport.function(), testing::publicResolver());
    for (const char* clip : {"gone", "kept"}) {
        const std::string link = std::string("https://example.com/") + clip;
        transport.html(link, std::string("<title>Page ") + clip + "</title>");
        auto handle = spawn(main, fetcher.fetchAndStore(clip, link));
        main.runUntilIdle();
        ASSERT_TRUE(handle.result().has_value()) << clip;
    }

    auto settings = UserDefaults::makeInMemory();
    NotificationCenter center;
    PasteStackManager stack(*settings);
    KeychainManager keychain(std::make_shared<KeychainSeamItems>(std::make_shared<MemoryKeychainSeam>()),
                             SecureEnclaveBackend::system(), true, std::nullopt, true);
    ManualExecutor recognitionQueue;
    TextRecognitionManager recognition([](const Bytes&, OCRCancellation&) { return std::optional<OCRResult>(); }, main,
                                       recognitionQueue);
    ShellClipCompanions companions(keychain, stack, recognition, &fetcher);

    companions.removeHoverCaches("gone");
    EXPECT_EQ(fetcher.cached("gone"), std::nullopt);
    EXPECT_EQ(fetcher.cached("kept")->title, "Page kept");
}

} // namespace
} // namespace velmora
