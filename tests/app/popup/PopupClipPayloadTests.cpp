#include "app/popup/PopupClipPayload.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

namespace velmora {
namespace {

Task<ClipboardData> payloadRead(bool fails) {
    if (fails) throw std::runtime_error("the payload did not open");
    ClipboardData data;
    data.text = "kept";
    co_return data;
}

// A view asks for a payload and gets the payload or none: the history's error never reaches it.
TEST(PopupClipPayload, AViewGetsThePayloadOrNoneNeverTheError) {
    ManualExecutor main;
    for (const bool fails : {false, true}) {
        auto reading = payloadRead(fails);
        auto outcome = popupClipPayloadOutcome(std::move(reading), "a test");
        JoinHandle<std::optional<ClipboardData>> handle = spawn(main, std::move(outcome));
        main.runUntilIdle();
        ASSERT_TRUE(handle.isDone()) << fails;
        const std::optional<ClipboardData> data = handle.result();
        EXPECT_EQ(data.has_value(), !fails);
        if (data) {
            EXPECT_EQ(data->text, std::optional<std::string>("kept"));
        }
    }
}

} // namespace
} // namespace velmora
