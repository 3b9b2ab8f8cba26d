/*
 * Exercises the queue that feeds images to text recognition one at a time: arrival order,
 * failures, cancelling, joining of repeated clips, the bounds on waiting work and shutdown.
 * Requests enter on the main executor and recognition runs on a second one, both driven by hand,
 * so a test can stop between any two steps. ask leaves the first request handed over but not yet
 * run, and the ones after it waiting; settle then drives both executors until nothing is left. The
 * fake recognizer notes what it was given and whether it had been told to stop, which shows what
 * really ran.
 */
#include "app/intelligence/recognition/TextRecognitionManager.hpp"
#include "platform/runtime/JoinHandle.hpp"
#include "platform/runtime/ManualExecutor.hpp"
#include "tests/app/intelligence_recognition/RecognitionLog.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace velmora {
namespace {

// The image's bytes are its name, which the fake recognizer gives back as the recognised text.
Bytes imageOf(const std::string& name) { return Bytes(name.begin(), name.end()); }

// The queue on hand-driven executors over a recognizer that reads each
// image's bytes as its text.
class TextRecognitionManagerTest : public ::testing::Test {
protected:
    using Answer = JoinHandle<std::optional<OCRResult>>;

    // Replaces any earlier manager. Calls are noted before the outcome is chosen, so "blank",
    // which returns nothing, and "broken", which throws, also appear in recognized. The stop flag
    // is noted as it stands when the work runs.
    void makeManager(TextRecognitionManager::Limits limits = {}) {
        manager = std::make_unique<TextRecognitionManager>(
            [this](const Bytes& image, OCRCancellation& cancellation) -> std::optional<OCRResult> {
                const std::string text(image.begin(), image.end());
                recognized.push_back(text);
                flaggedWhenRun.push_back(cancellation.isCancelled());
                if (text == "blank") return std::nullopt;
                if (text == "broken") throw std::runtime_error("engine broke");
                return OCRResult(text, {}, 0.9f, std::nullopt, Date(0), {});
            },
            main, *recognition, limits);
    }
    void SetUp() override { makeManager(); }

    // Runs the main executor only. The request reaches the manager, but no recognition happens
    // until a test drives the second executor, so the first image asked for counts as running in
    // the tests below.
    Answer ask(const std::string& image, std::optional<std::string> id = std::nullopt) {
        auto answer = spawn(main, manager->recognizeText(imageOf(image), std::move(id)));
        main.runUntilIdle();
        return answer;
    }
    void settle() {
        // The sum runs both executors on every turn, and the loop ends when a whole turn finds no
        // work on either. One pass would not be enough, as a finished recognition answers on main,
        // which then hands over the next image.
        while (main.runUntilIdle() + recognition->runUntilIdle() != 0) {
        }
    }
    // "none", or the recognised text.
    static std::string outcome(Answer& answer) {
        // Keeps an unanswered request apart from one answered with no text.
        if (!answer.isDone()) return "waiting";
        const auto result = answer.result();
        return result ? result->recognizedText() : "none";
    }

    ManualExecutor main;
    // Held by pointer so that a test can destroy it with work still queued. It is declared before
    // the manager, so at teardown the manager goes first.
    std::unique_ptr<ManualExecutor> recognition = std::make_unique<ManualExecutor>();
    std::unique_ptr<TextRecognitionManager> manager;
    std::vector<std::string> recognized;
    std::vector<bool> flaggedWhenRun;
};

TEST_F(TextRecognitionManagerTest, RecognisesOneImageAtATimeInArrivalOrder) {
    auto a = ask("A", "1");
    auto b = ask("B", "2");
    auto c = ask("C");
    EXPECT_EQ(recognition->pendingCount(), 1u) << "only the first image is handed to the recognition queue";
    recognition->runUntilIdle();
    EXPECT_EQ(recognized, std::vector<std::string>{"A"});
    EXPECT_EQ(recognition->pendingCount(), 0u) << "the second starts only once the first is answered";
    // The answer travels back through the main executor, so A is delivered and B handed over only
    // when main runs.
    main.runUntilIdle();
    EXPECT_EQ(outcome(a), "A");
    EXPECT_FALSE(b.isDone());
    settle();
    EXPECT_EQ(outcome(b), "B");
    EXPECT_EQ(outcome(c), "C");
    EXPECT_EQ(recognized, (std::vector<std::string>{"A", "B", "C"}));
}

// Returning no text and throwing must look the same to the caller, and neither may block the image
// behind it.
TEST_F(TextRecognitionManagerTest, AFailedRecognitionAnswersNoneAndTheNextGoesOn) {
    for (const std::string failing : {"blank", "broken"}) {
        SCOPED_TRACE(failing);
        auto bad = ask(failing);
        auto next = ask("next");
        settle();
        EXPECT_EQ(outcome(bad), "none");
        EXPECT_EQ(outcome(next), "next");
    }
}

TEST_F(TextRecognitionManagerTest, CancellingAClipAnswersItsCallersNone) {
    // R is handed over at once and is the running request; W and O wait behind it.
    auto running = ask("R", "r");
    auto waiting = ask("W", "w");
    auto other = ask("O", "o");

    // A waiting request is answered at once and never recognised.
    EXPECT_EQ(manager->cancelRecognitions({"w", "unknown"}), 1);
    main.runUntilIdle();
    EXPECT_EQ(outcome(waiting), "none");

    // The running one is flagged to stop; what its recognizer still returns is dropped.
    EXPECT_EQ(manager->cancelRecognitions({"r"}), 0);
    // The 0 above shows that the running request is not counted as released.
    settle();
    EXPECT_EQ(outcome(running), "none");
    EXPECT_EQ(outcome(other), "O");
    EXPECT_EQ(recognized, (std::vector<std::string>{"R", "O"}));
    // R had already been handed over, so it still ran, with its flag set. W was taken out of the
    // queue and has no entry.
    EXPECT_EQ(flaggedWhenRun, (std::vector<bool>{true, false}));
}

TEST_F(TextRecognitionManagerTest, CancellingEverything) {
    testing::CategoryLog log("TextRecognitionManager");
    // Nothing to release: nothing is said.
    EXPECT_EQ(manager->cancelAllRecognitions(), 0);
    EXPECT_FALSE(log.contains("Released"));

    auto running = ask("R", "r");
    auto anonymous = ask("N");
    auto waiting = ask("W", "w");
    // Requests without a clip are never released by clip.
    EXPECT_EQ(manager->cancelRecognitions({"", "N"}), 0);
    // N and W are waiting and make up the 2; R is running and is only flagged. N has no clip id,
    // and its image name does not serve as one.
    EXPECT_EQ(manager->cancelAllRecognitions(), 2);
    EXPECT_TRUE(log.contains("info: Released 2 images waiting for text recognition"));
    settle();
    EXPECT_EQ(outcome(running), "none");
    EXPECT_EQ(outcome(anonymous), "none");
    EXPECT_EQ(outcome(waiting), "none");
    EXPECT_EQ(flaggedWhenRun, std::vector<bool>{true});

    // The queue goes on afterwards.
    auto later = ask("L", "r");
    // The cancelled clip id "r" is used again on purpose: an earlier cancel must not affect a new
    // request.
    settle();
    EXPECT_EQ(outcome(later), "L");
}

TEST_F(TextRecognitionManagerTest, ARepeatedClipJoinsItsWaitingRequest) {
    auto running = ask("R", "r");
    auto first = ask("W1", "w");
    auto repeat = ask("W2", "w");
    auto other = ask("O", "o");
    settle();
    // One recognition, two answers; the running clip's later repeat is not joined.
    EXPECT_EQ(recognized, (std::vector<std::string>{"R", "W1", "O"}));
    // Both callers get W1, the image of the request that was already waiting; the bytes of W2 are
    // never read.
    EXPECT_EQ(outcome(first), "W1");
    EXPECT_EQ(outcome(repeat), "W1");
    EXPECT_EQ(outcome(running), "R");

    // Cancelling the clip answers both of its callers.
    auto busy = ask("B", "b");
    auto joined1 = ask("J1", "j");
    auto joined2 = ask("J2", "j");
    // The count is of callers, not requests: J1 and J2 share one waiting request and still give 2.
    EXPECT_EQ(manager->cancelRecognitions({"j"}), 2);
    settle();
    EXPECT_EQ(outcome(joined1), "none");
    EXPECT_EQ(outcome(joined2), "none");
    EXPECT_EQ(outcome(busy), "B");
}

TEST_F(TextRecognitionManagerTest, TheWaitingQueueIsBounded) {
    // Position i in outcomes belongs to the image at position i in waiting, and "none" marks one
    // that the bound pushed out.
    struct Case {
        std::string name;
        TextRecognitionManager::Limits limits;
        std::vector<std::string> waiting; // asked while "run" is recognised
        std::vector<std::string> outcomes;
    };
    const std::string sixteen(16, 'x');
    // The limits are an image count and a byte total, and the oldest waiting image gives way. With
    // a bound of 10 bytes, "1234" and "5678" make 8; adding "90123" would make 13, so "1234" goes
    // and 9 remain. Sixteen bytes may wait alone, but the next image pushes them out. In the first
    // row, 17 images meet the default of 16, so "a" goes.
    const std::vector<Case> cases{
        {"more than the default sixteen images", {},
         {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"},
         {"none", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m", "n", "o", "p", "q"}},
        {"more images than the bound", {2, 1000}, {"a", "b", "c", "d"}, {"none", "none", "c", "d"}},
        {"more bytes than the bound", {16, 10}, {"1234", "5678", "90123"}, {"none", "5678", "90123"}},
        {"an image over the byte bound waits alone", {16, 10}, {sixteen}, {sixteen}},
        {"and gives way to the next one", {16, 10}, {sixteen, "a"}, {"none", "a"}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        testing::CategoryLog log("TextRecognitionManager");
        makeManager(test.limits);
        recognized.clear();
        // Takes the recognition slot, so that the images asked for next have to wait. It does not
        // count toward the bound.
        auto running = ask("run", "run");
        std::vector<Answer> answers;
        // Each image gets its own clip id, as equal ids would join into one request and never fill
        // the queue.
        for (std::size_t i = 0; i < test.waiting.size(); ++i) answers.push_back(ask(test.waiting[i], std::to_string(i)));
        // Released requests are answered at once, before anything else is recognised.
        for (std::size_t i = 0; i < answers.size(); ++i) {
            if (test.outcomes[i] == "none") {
                EXPECT_EQ(outcome(answers[i]), "none") << i;
            }
        }
        // The log line must appear when something was pushed out, and must be absent otherwise.
        EXPECT_EQ(log.contains("Text recognition queue is full"),
                  std::count(test.outcomes.begin(), test.outcomes.end(), "none") > 0);
        settle();
        EXPECT_EQ(outcome(running), "run");
        for (std::size_t i = 0; i < answers.size(); ++i) EXPECT_EQ(outcome(answers[i]), test.outcomes[i]) << i;
    }
}

TEST_F(TextRecognitionManagerTest, EveryCallerIsAnsweredWhenTheManagerGoes) {
    auto running = ask("R", "r");
    auto waiting = ask("W", "w");
    // Destroying the manager answers the running and the waiting request alike, and running main
    // is enough to deliver both; the recognition executor has not run yet.
    manager.reset();
    main.runUntilIdle();
    EXPECT_EQ(outcome(running), "none");
    EXPECT_EQ(outcome(waiting), "none");
    // The recognition still in hand finishes against nothing.
    settle();
    EXPECT_EQ(recognized, std::vector<std::string>{"R"});
    // R was already queued on the recognition executor, so it still runs after the manager is
    // gone, and finds its stop flag set.
    EXPECT_EQ(flaggedWhenRun, std::vector<bool>{true});
}

TEST_F(TextRecognitionManagerTest, ARecognitionTheQueueDropsIsAnsweredNone) {
    auto dropped = ask("D", "d");
    // The recognition queue shuts down with the work unrun.
    recognition.reset();
    // Destroying the executor discards the queued work, and that alone has to lead to an answer;
    // otherwise the caller would wait forever.
    main.runUntilIdle();
    EXPECT_EQ(outcome(dropped), "none");
    EXPECT_TRUE(recognized.empty());
    // Ends the manager inside the test, as the executor it was built over is already gone.
    manager.reset();
}

} // namespace
} // namespace velmora
