#include "app/diagnostics/RetainedCrashReport.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace velmora {
namespace {

using Frame = RetainedCrashReport::StackFrame;
using Thread = RetainedCrashReport::StackThread;

constexpr std::string_view exampleCompact =
    R"({"callStackPerThread":true,"callStacks":[{"callStackRootFrames":[{"address":10,"binaryName":"N","binaryUUID":"U",)"
    R"("offsetIntoBinaryTextSegment":5,"sampleCount":1,"subFrames":[{"address":20,"binaryUUID":"V",)"
    R"("offsetIntoBinaryTextSegment":7,"sampleCount":1}]}],"threadAttributed":true}]})";

// The service's form of the same stack: spaced, with keys in another order, keys the record does not
// keep, and a frame without a UUID in the middle of the chain.
const std::string exampleFromService = R"({
  "callStacks" : [ {
    "threadAttributed" : true,
    "callStackRootFrames" : [ {
      "binaryUUID" : "U", "offsetIntoBinaryTextSegment" : 5, "sampleCount" : 3, "binaryName" : "N", "address" : 10,
      "subFrames" : [ { "address" : 15, "sampleCount" : 1,
        "subFrames" : [ { "offsetIntoBinaryTextSegment" : 7, "address" : 20, "binaryUUID" : "V", "extra" : "x" } ] } ]
    } ]
  } ],
  "callStackPerThread" : true
})";

// One thread in the service's form: `frames` nested frames, addresses from `base`.
std::string serviceThread(int base, int frames, bool crashed, const std::string& name = "Velmora") {
    std::string text = R"({"threadAttributed":)" + std::string(crashed ? "true" : "false") + R"(,"callStackRootFrames":[)";
    for (int f = 0; f < frames; ++f) {
        if (f > 0) text += R"(,"subFrames":[)";
        text += R"({"address":)" + std::to_string(base + f) + R"(,"binaryName":")" + name +
                R"(","binaryUUID":"0123456789abcdef","offsetIntoBinaryTextSegment":)" + std::to_string(f) +
                R"(,"sampleCount":2)";
    }
    for (int f = 0; f < frames; ++f) text += f == 0 ? "}" : "]}";
    return text + "]}";
}

std::string serviceDocument(const std::vector<std::string>& threads) {
    std::string text = R"({"callStacks":[)";
    for (std::size_t i = 0; i < threads.size(); ++i) text += (i ? "," : "") + threads[i];
    return text + R"(],"callStackPerThread":true})";
}

std::string serviceStack(int threads, int frames, bool crashedLast = false, const std::string& name = "Velmora") {
    std::vector<std::string> texts;
    for (int t = 0; t < threads; ++t) {
        texts.push_back(serviceThread(1000 * t, frames, crashedLast ? t == threads - 1 : t == 0, name));
    }
    return serviceDocument(texts);
}

TEST(RetainedCrashReportFitting, TheCompactFormIsExactAndKeepsOnlyWhatTheRecordKeeps) {
    ASSERT_EQ(exampleCompact.size(), 283u);
    // Under the limit the text stays as it is, even when not compact.
    EXPECT_EQ(RetainedCrashReport::fitted(exampleFromService, exampleFromService.size()),
              (RetainedCrashReport::Fitted{exampleFromService, false}));
    // Over it, the compact form fits whole, so nothing counts as lost.
    EXPECT_EQ(RetainedCrashReport::fitted(exampleFromService, 283),
              (RetainedCrashReport::Fitted{std::string(exampleCompact), false}));
    // A byte less and the only thread keeps its first frame.
    const auto cut = RetainedCrashReport::fitted(exampleFromService, 282);
    EXPECT_TRUE(cut.wasTruncated);
    ASSERT_TRUE(RetainedCrashReport::threads(cut.text));
    EXPECT_EQ(RetainedCrashReport::threads(cut.text)->at(0).frames,
              (std::vector<Frame>{{"U", "N", 5, 10}}));
}

TEST(RetainedCrashReportFitting, CrashedThreadsComeFirstAndTheFirstMisfitEndsTheFitting) {
    // Three threads; the crashed one is last in the text.
    // Blanks after the document make the text longer than its compact form.
    const auto text = serviceStack(3, 20, /*crashedLast=*/true) + std::string(500, ' ');
    const auto whole = RetainedCrashReport::fitted(text, text.size() - 1);
    EXPECT_FALSE(whole.wasTruncated);
    const auto threads = RetainedCrashReport::threads(whole.text);
    ASSERT_TRUE(threads);
    ASSERT_EQ(threads->size(), 3u);
    EXPECT_TRUE(threads->at(0).isCrashed);
    EXPECT_EQ(threads->at(0).frames.front().address, 2000u);

    // Room for the crashed thread and a bit: the second thread does not fit, and the fitting stops
    // there even though a smaller third thread would.
    const auto uneven = serviceDocument({serviceThread(0, 10, true), serviceThread(100, 40, false),
                                         serviceThread(200, 1, false)});
    const auto allThreads = RetainedCrashReport::threads(uneven);
    ASSERT_TRUE(allThreads);
    ASSERT_EQ(allThreads->size(), 3u);
    const auto fitted = RetainedCrashReport::fitted(uneven, 2000);
    EXPECT_TRUE(fitted.wasTruncated);
    const auto kept = RetainedCrashReport::threads(fitted.text);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->size(), 1u);
    EXPECT_EQ(kept->at(0).frames.size(), 10u);
}

TEST(RetainedCrashReportFitting, AnOversizedCrashedThreadKeepsItsLeadingFrames) {
    const auto text = serviceStack(2, 400);
    const auto fitted = RetainedCrashReport::fitted(text, RetainedCrashReport::callStackByteLimit);
    EXPECT_TRUE(fitted.wasTruncated);
    EXPECT_LE(fitted.text.size(), RetainedCrashReport::callStackByteLimit);
    const auto threads = RetainedCrashReport::threads(fitted.text);
    ASSERT_TRUE(threads);
    ASSERT_EQ(threads->size(), 1u);
    EXPECT_TRUE(threads->at(0).isCrashed);
    ASSERT_FALSE(threads->at(0).frames.empty());
    EXPECT_LT(threads->at(0).frames.size(), 400u);
    // The largest number of frames that fits: one more would not.
    const auto more = RetainedCrashReport::fitted(text, fitted.text.size() + 15);
    EXPECT_EQ(RetainedCrashReport::threads(more.text)->at(0).frames.size(), threads->at(0).frames.size());
}

TEST(RetainedCrashReportFitting, TextWithoutThreadsIsCutOnACharacterBoundary) {
    // "é" is two bytes; a limit that falls between them steps back.
    std::string text = "ab";
    for (int i = 0; i < 20; ++i) text += "é";
    const auto cut = RetainedCrashReport::fitted(text, 5);
    EXPECT_EQ(cut, (RetainedCrashReport::Fitted{"abé", true}));
    EXPECT_EQ(RetainedCrashReport::fitted(R"({"callStacks":"none"})", 10),
              (RetainedCrashReport::Fitted{R"({"callStac)", true}));
    // Names that cannot be written as JSON (invalid UTF-8 becomes U+FFFD on reading, so they can)
    // still give a report.
    const auto odd = serviceStack(1, 3, false, "Velm\\\"ora/x");
    const auto fitted = RetainedCrashReport::fitted(odd, odd.size() - 1);
    EXPECT_NE(fitted.text.find(R"("binaryName":"Velm\"ora\/x")"), std::string::npos) << fitted.text;
}

TEST(RetainedCrashReportScan, FramesWithoutUUIDsDisappearAndKeysAfterSubFramesReachTheirFrame) {
    const std::string text = R"({"callStacks":[{"callStackRootFrames":[{"address":1,"subFrames":[{"address":2}]}]},)"
                             R"({"callStackRootFrames":[{"subFrames":[{"binaryUUID":"B","address":4}],)"
                             R"("binaryUUID":"A","address":3,"offsetIntoBinaryTextSegment":9}],"threadAttributed":true}]})";
    const auto threads = RetainedCrashReport::threads(text);
    ASSERT_TRUE(threads);
    EXPECT_EQ(*threads, (std::vector<Thread>{{false, {}}, {true, {{"A", std::nullopt, 9, 3}, {"B", std::nullopt, 0, 4}}}}));
    // A thread whose frames are all gone is written as an empty one.
    const auto padded = text + std::string(300, ' ');
    const auto fitted = RetainedCrashReport::fitted(padded, padded.size() - 1);
    EXPECT_FALSE(fitted.wasTruncated);
    EXPECT_NE(fitted.text.find(R"(,{"callStackRootFrames":[],"threadAttributed":false}]})"), std::string::npos)
        << fitted.text;
    EXPECT_FALSE(RetainedCrashReport::threads("not json"));
    // A string that never ends ends the scan; the thread read so far stays, without its unfinished frame.
    EXPECT_EQ(RetainedCrashReport::threads(R"({"callStacks":[{"callStackRootFrames":[{"address":1,"binaryUUID":"unterminated)"),
              (std::vector<Thread>{{false, {}}}));
}

// A name as the service escapes it reads back as the text it stands for, and a malformed escape
// costs only itself: the string still ends where it ends, and the frame's later keys are read.
TEST(RetainedCrashReportScan, NamesAreReadWithTheirJSONEscapesDecoded) {
    struct Case {
        const char* escaped; // the name between the quotes, as the text holds it
        std::string name;
    };
    const std::vector<Case> cases{
        {R"(a\u0006b\nc)", "a\006b\nc"},
        {R"(q\"b\\s\/e)", "q\"b\\s/e"},
        {R"(\b\f\n\r\t)", "\b\f\n\r\t"},
        {R"(caf\u00e9 \u20AC \u20ac)", "caf\u00e9 \u20AC \u20AC"},
        {R"(nul\u0000!)", std::string("nul\0!", 5)},
        {R"(\uD83D\uDE00 pair)", "\U0001F600 pair"},
        {R"(\ud83d\ude00)", "\U0001F600"},
        // Malformed: U+FFFD in place of the escape, and what follows it is read as usual.
        {R"(lone high \uD83Dx)", "lone high \uFFFDx"},
        {R"(high then other \uD83D\u0041)", "high then other \uFFFDA"},
        {R"(high then high \uD83D\uD83D\uDE00)", "high then high \uFFFD\U0001F600"},
        {R"(lone low \uDE00)", "lone low \uFFFD"},
        {R"(not hex \uZZ12)", "not hex \uFFFDZZ12"},
        {R"(short \u12)", "short \uFFFD12"},
        {R"(short at the end \u)", "short at the end \uFFFD"},
        {R"(unknown \q)", "unknown q"},
    };
    for (const auto& c : cases) {
        const std::string text = R"({"callStacks":[{"callStackRootFrames":[{"address":7,"binaryName":")" +
                                 std::string(c.escaped) +
                                 R"(","binaryUUID":"U","offsetIntoBinaryTextSegment":3}],"threadAttributed":true}]})";
        const auto threads = RetainedCrashReport::threads(text);
        ASSERT_TRUE(threads) << c.escaped;
        ASSERT_EQ(threads->size(), 1u) << c.escaped;
        EXPECT_EQ(threads->at(0).frames, (std::vector<Frame>{{"U", c.name, 3, 7}})) << c.escaped;
        // The compact form writes the name as JSON again and reads back the same name.
        const auto padded = text + std::string(64, ' ');
        const auto fitted = RetainedCrashReport::fitted(padded, padded.size() - 1);
        EXPECT_FALSE(fitted.wasTruncated) << c.escaped;
        EXPECT_EQ(nlohmann::json::parse(fitted.text)["callStacks"][0]["callStackRootFrames"][0]["binaryName"], c.name)
            << c.escaped << ": " << fitted.text;
        EXPECT_EQ(RetainedCrashReport::threads(fitted.text), threads) << c.escaped;
    }
    // A backslash that is the text's last byte leaves the string unterminated: the scan ends.
    EXPECT_EQ(RetainedCrashReport::threads(R"({"callStacks":[{"callStackRootFrames":[{"binaryUUID":"A\)"),
              (std::vector<Thread>{{false, {}}}));
}

TEST(RetainedCrashReportPruning, KeepsTheNewestOldestFirstAndTheLaterOfEqualTimes) {
    auto report = [](double at, std::string version) {
        RetainedCrashReport r;
        r.receivedAt = Date(at);
        r.applicationVersion = std::move(version);
        return r;
    };
    const auto kept = RetainedCrashReport::pruned(
        {report(5, "e"), report(1, "a"), report(3, "c1"), report(4, "d"), report(3, "c2")}, 3);
    std::vector<std::string> versions;
    for (const auto& r : kept) versions.push_back(r.applicationVersion);
    EXPECT_EQ(versions, (std::vector<std::string>{"c2", "d", "e"}));
}

TEST(RetainedCrashReportJSON, TheOneFormRoundTripsAndNamesTheFirstMemberItCannotRead) {
    RetainedCrashReport report;
    report.receivedAt = Date::fromTimeIntervalSince1970(1797327000);
    report.applicationVersion = "0.1.0";
    report.exceptionCode = -2;
    report.signal = 11;
    report.callStack = std::string(exampleCompact);
    const auto object = report.jsonObject();
    EXPECT_EQ(object.dump(), R"({"applicationVersion":"0.1.0","callStack":)" + nlohmann::json(report.callStack).dump() +
                                 R"(,"exceptionCode":-2,"isCallStackTruncated":false,"receivedAt":"2026-12-15T09:30:00Z",)"
                                 R"("signal":11})");
    EXPECT_EQ(RetainedCrashReport::fromJSONObject(object), report);

    using Problem = RetainedCrashReport::JSONFieldError::Problem;
    const auto with = [&object](const char* key, nlohmann::json value) {
        auto changed = object;
        if (value.is_discarded()) {
            changed.erase(key);
        } else {
            changed[key] = std::move(value);
        }
        return changed;
    };
    const auto removed = nlohmann::json(nlohmann::json::value_t::discarded);
    struct Case {
        const char* name;
        nlohmann::json object;
        std::optional<std::pair<std::string, Problem>> refusal; // nullopt: read
    };
    const std::vector<Case> cases{
        {"not an object", nlohmann::json::array(), std::pair{"applicationVersion", Problem::missing}},
        {"no call stack", with("callStack", removed), std::pair{"callStack", Problem::missing}},
        {"a version that is a number", with("applicationVersion", 1), std::pair{"applicationVersion", Problem::wrongType}},
        {"a flag that is a number", with("isCallStackTruncated", 0), std::pair{"isCallStackTruncated", Problem::wrongType}},
        {"no date", with("receivedAt", removed), std::pair{"receivedAt", Problem::missing}},
        {"a date that is no date", with("receivedAt", "yesterday"), std::pair{"receivedAt", Problem::notADate}},
        {"a date that is a number", with("receivedAt", 1797327000), std::pair{"receivedAt", Problem::notADate}},
        {"a signal in words", with("signal", "11"), std::pair{"signal", Problem::wrongType}},
        {"a fractional code", with("exceptionCode", 1.5), std::pair{"exceptionCode", Problem::wrongType}},
        {"a code past 64 bits", with("exceptionCode", std::uint64_t{1} << 63), std::pair{"exceptionCode", Problem::wrongType}},
        {"a null signal is no signal", with("signal", nullptr), std::nullopt},
        {"no signal member", with("signal", removed), std::nullopt},
    };
    for (const auto& c : cases) {
        try {
            const auto read = RetainedCrashReport::fromJSONObject(c.object);
            EXPECT_FALSE(c.refusal) << c.name;
            EXPECT_FALSE(read.signal) << c.name;
        } catch (const RetainedCrashReport::JSONFieldError& error) {
            ASSERT_TRUE(c.refusal) << c.name << ": " << error.what();
            EXPECT_EQ(error.key, c.refusal->first) << c.name;
            EXPECT_EQ(error.problem, c.refusal->second) << c.name;
        }
    }
}

} // namespace
} // namespace velmora
