/*
 * Drives a history import from the settings sheet with scripted steps on a hand-run executor, then
 * checks the sentences and the header checks by themselves. Choosing a file reads its header: a
 * plain file goes straight to Working, while a protected one stops at NeedsPassword until a second
 * action submits the password. The run then reports progress and ends in Finished, in Failed, or
 * back at the prompt after a wrong password. The last tests use real files, so that protection and
 * slowness are read from actual headers.
 */
#include "app/history/ImportOutOfSpace.hpp"
#include "app/settings/HistoryImportViewModel.hpp"
#include "core/export/ExportArchiveWriter.hpp"
#include "tests/app/settings_transfer/TransferSheetTestSupport.hpp"
#include "tests/core/export/ExportTestSupport.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

using transfertest::ScriptedImport;
using ImportModel = HistoryImportViewModel;

// The script is built from the executor, so the executor is declared first.
class HistoryImportModel : public ::testing::Test {
protected:
    ManualExecutor main;
    ScriptedImport script{main};

    // Starts the list with the current phase and adds each later change, leaving out notifications
    // that do not alter the phase. The callback refers to both the fixture and the model, so
    // neither may go away while it can still be called.
    void record(ImportModel& model) {
        phases = {model.phase()};
        model.setOnChange([this, &model] {
            if (phases.empty() || phases.back() != model.phase()) phases.push_back(model.phase());
        });
    }
    std::vector<ImportModel::Phase> phases;
};

// The same action takes two roads, depending on the header. For a plain file it runs to the end;
// for a protected one it finishes at the prompt without touching the import.
TEST_F(HistoryImportModel, APlainArchiveImportsAtOnceAndAProtectedOneAsksForItsPassword) {
    script.isProtected = false;
    auto plain = script.makeModel();
    record(*plain);
    plain->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    // Items arrive one per simulated second and the script holds three by default, so three
    // seconds carry the import to its end.
    main.advance(3s);
    const std::vector<ImportModel::Phase> expected{ImportModel::Choosing{}, ImportModel::Working{0, 0}, ImportModel::Working{1, 3}, ImportModel::Working{2, 3},
                                             ImportModel::Working{3, 3}, ImportModel::Finished{{3, 0, 0}}};
    EXPECT_EQ(phases, expected);
    // Exactly one run, and it was given no password instead of an empty one.
    EXPECT_EQ(script.passwordsGiven, std::vector<std::optional<std::string>>{std::nullopt});

    // A second script on the same executor keeps its counts apart and leaves the file protected,
    // which is the script's default.
    ScriptedImport sealed(main);
    auto model = sealed.makeModel();
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::NeedsPassword{"/exports/history.vxexport", std::nullopt}));
    EXPECT_EQ(sealed.runCalls, 0);
    // The model is idle while the prompt waits. If the first action still counted as running here,
    // the submit action would be turned away.
    EXPECT_FALSE(model->isRunning());
}

// A wrong password is not a failure of the import: the model goes back to the prompt with the same
// file, so the user can try again without choosing it a second time.
TEST_F(HistoryImportModel, AWrongPasswordReturnsToThePromptWithTheProblemAndTheRightOneImports) {
    auto model = script.makeModel();
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    model->setPassword("wrong password");
    model->start(ImportModel::submitPasswordAction());
    main.runUntilIdle();
    // The second field tells this prompt from the first one, where it was nullopt, and gives the
    // sheet a reason to show.
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::NeedsPassword{"/exports/history.vxexport",
                                                                 std::string(ImportModel::wrongPasswordText)}));
    // The rejected text is cleared, so a second submit cannot repeat it by accident.
    EXPECT_EQ(model->password(), "");

    model->setPassword("correct horse");
    model->start(ImportModel::submitPasswordAction());
    main.runUntilIdle();
    main.advance(3s);
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Finished{{3, 0, 0}}));
    EXPECT_EQ(model->password(), "");
    const std::vector<std::optional<std::string>> given{"wrong password", "correct horse"};
    EXPECT_EQ(script.passwordsGiven, given);
}

// The error code covers two causes that cannot be told apart when a password was used. Without one
// only damage is left, so asking for a password would send the user the wrong way.
TEST_F(HistoryImportModel, WrongPasswordOrDamagedWithoutAPasswordIsTheDamagedSentence) {
    script.isProtected = false;
    auto model = script.makeModel();
    script.refuse = [] { throw ExportArchiveError(ExportArchiveError::Code::wrongPasswordOrDamaged); };
    // With no items there are no timed steps, so running the queue is enough to reach the outcome.
    script.items = 0;
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Failed{"This file is damaged or incomplete. Nothing was imported."}));
}

// Submitting needs both the prompt and a password that is not empty. When either is missing, phase
// and field stay as they are, and no problem is shown as if a password had been tried.
TEST_F(HistoryImportModel, SubmittingAnEmptyPasswordOrOutsideThePromptChangesNothing) {
    auto model = script.makeModel();
    model->setPassword("correct horse");
    model->start(ImportModel::submitPasswordAction()); // still choosing
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Choosing{}));
    EXPECT_EQ(model->password(), "correct horse");

    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    model->setPassword("");
    model->start(ImportModel::submitPasswordAction());
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::NeedsPassword{"/exports/history.vxexport", std::nullopt}));
    EXPECT_EQ(script.runCalls, 0);
}

// Header errors surface right after the choice, before any password is asked for and before the
// import runs. Closing the panel leaves the earlier sentence in place, unlike the export sheet,
// where a closed prompt on a retry clears it.
TEST_F(HistoryImportModel, AFileThatCannotBeReadFailsStraightAfterTheChoiceAndACancelledPanelChangesNothing) {
    script.headerFailure = [] { throw ExportArchiveError(ExportArchiveError::Code::notAnExport); };
    auto model = script.makeModel();
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Failed{"This isn't a Velmora export file. Nothing was imported."}));
    EXPECT_EQ(script.runCalls, 0);

    // No file stands for a panel the user closed.
    script.file = std::nullopt;
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    // Shows that the second panel did open, so the unchanged phase below is the result of closing
    // it and not of an ignored press.
    EXPECT_EQ(script.chooseCalls, 2);
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Failed{"This isn't a Velmora export file. Nothing was imported."}));

    // From the failure a new choice starts over.
    script.headerFailure = nullptr;
    script.file = "/exports/other.vxexport";
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::NeedsPassword{"/exports/other.vxexport", std::nullopt}));
}

// What a cancelled import reports depends on whether anything has been added. Added items are not
// taken back, so from the first one on the user must hear how many stay.
TEST_F(HistoryImportModel, CancellingBeforeTheFirstClipReturnsToChoosingAndLaterReportsWhatStays) {
    struct Case {
        // With one item per second this is also the number of items added before the cancellation:
        // 0, 1 or 2 out of the script's three.
        std::chrono::seconds after;
        ImportModel::Phase expected;
    };
    const Case cases[] = {
        {0s, ImportModel::Choosing{}},
        {1s, ImportModel::Failed{"The import stopped after adding 1 item, which stays in your history. Import the file "
                           "again to add the rest; items already here are skipped."}},
        {2s, ImportModel::Failed{"The import stopped after adding 2 items, which stay in your history. Import the file "
                           "again to add the rest; items already here are skipped."}},
    };
    for (const Case& c : cases) {
        ScriptedImport local(main);
        local.isProtected = false;
        auto model = local.makeModel();
        model->start(ImportModel::chooseAndImportAction());
        main.runUntilIdle();
        main.advance(c.after);
        EXPECT_FALSE(model->cancelOrClose()) << "the sheet stays open while the import ends";
        // Cancelled at once as far as new actions are concerned, though the import itself still
        // has to wind down. The final phase is therefore read after the queue has run.
        EXPECT_FALSE(model->isRunning());
        main.runUntilIdle();
        EXPECT_EQ(model->phase(), c.expected) << c.after.count();
    }
}

// The result of cancelOrClose answers whether the sheet may close. It is false only while working,
// since the sheet must stay to show what the cancelled import left behind.
TEST_F(HistoryImportModel, CancelOrCloseAllowsClosingInEveryPhaseButWorking) {
    auto model = script.makeModel();
    EXPECT_TRUE(model->cancelOrClose()) << "choosing";
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    ASSERT_TRUE(std::holds_alternative<ImportModel::NeedsPassword>(model->phase()));
    EXPECT_TRUE(model->cancelOrClose()) << "needsPassword";
    // The true answer above did not disturb the prompt: the same model still accepts a password
    // and goes on to import.
    model->setPassword("correct horse");
    model->start(ImportModel::submitPasswordAction());
    main.runUntilIdle();
    ASSERT_TRUE(model->isWorking());
    EXPECT_FALSE(model->cancelOrClose()) << "working";
    main.runUntilIdle();
    // No simulated time has passed, so no item was added and the model returns to Choosing, ready
    // for the plain file below.
    ASSERT_EQ(model->phase(), ImportModel::Phase(ImportModel::Choosing{}));

    script.isProtected = false;
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    main.advance(3s);
    ASSERT_TRUE(std::holds_alternative<ImportModel::Finished>(model->phase()));
    EXPECT_TRUE(model->cancelOrClose()) << "finished";

    script.refuse = [] { throw HistoryImportError::tooManyItems(); };
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    main.advance(3s);
    ASSERT_TRUE(std::holds_alternative<ImportModel::Failed>(model->phase()));
    EXPECT_TRUE(model->cancelOrClose()) << "failed";
}

// Two presses come before the executor has run and a third while the panel is open. All must lead
// to a single panel.
TEST_F(HistoryImportModel, TwoQuickPressesOpenOnePanel) {
    script.chooseDelay = 5s;
    auto model = script.makeModel();
    model->start(ImportModel::chooseAndImportAction());
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    model->start(ImportModel::chooseAndImportAction());
    main.advance(5s);
    EXPECT_EQ(script.chooseCalls, 1);
    // The action ends with the choice, as the script's file is protected and now waits at the
    // prompt.
    EXPECT_FALSE(model->isRunning());
}

// For a moment the cancelled import and the next action are both alive. The import's cleanup must
// not mark the model idle, or a further press would open a panel beside the one already up.
TEST_F(HistoryImportModel, AnImportCancelledWhileEndingDoesNotForgetTheNextAction) {
    script.isProtected = false;
    auto model = script.makeModel();
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    EXPECT_FALSE(model->cancelOrClose());
    // Set after the first choice has been made, so only the second panel stays open for five
    // seconds.
    script.chooseDelay = 5s;
    model->start(ImportModel::chooseAndImportAction());
    // The cancelled import ends first (back to choosing), then the new action opens the panel.
    main.runUntilIdle();
    // Choosing both because the cancelled import had added nothing and because the open panel has
    // no phase of its own.
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Choosing{}));
    EXPECT_EQ(script.chooseCalls, 2);
    EXPECT_TRUE(model->isRunning()) << "the first action's end forgot the second one";
    model->start(ImportModel::chooseAndImportAction());
    main.advance(5s);
    EXPECT_EQ(script.chooseCalls, 2) << "a press while the panel is up must not open another";
}

// Checks the translation from errors to sentences without a model. What matters to the user is
// whether anything was imported and what to do next, so several codes may share a sentence.
TEST(HistoryImportDescribe, EveryErrorHasItsSentence) {
    using Code = ExportArchiveError::Code;
    // Shared by the codes that mean the contents cannot be relied on. A wrong password also lands
    // here, because describe does not know whether one was given; the model handles that case
    // before it comes to this.
    const std::string damaged = "This file is damaged or incomplete. Nothing was imported.";
    struct Case {
        // Kept as exception_ptr because the table mixes archive, import, system and plain runtime
        // errors, and describe has to tell them apart by type.
        std::exception_ptr error;
        std::string sentence;
    };
    // For a partial import only the added count is spoken: {1, 5, 2} gives "1 item" and leaves out
    // the 5 and the 2. A system error gives its system text without the context string, so "import
    // file open" does not show and a full stop is added. ENOSPC and EDQUOT, a full disk and a
    // used-up quota, share one sentence.
    const Case cases[] = {
        {std::make_exception_ptr(ExportArchiveError::unsupportedVersion(2)),
         "This file was made by a newer version of Velmora. Update Velmora, then import it again."},
        {std::make_exception_ptr(ExportArchiveError::unsupportedVersion(0)),
         "This file was made by a newer version of Velmora. Update Velmora, then import it again."},
        {std::make_exception_ptr(ExportArchiveError(Code::notAnExport)),
         "This isn't a Velmora export file. Nothing was imported."},
        {std::make_exception_ptr(ExportArchiveError(Code::unsupportedParameters)),
         "This file's encryption settings aren't ones Velmora accepts. Nothing was imported."},
        {std::make_exception_ptr(ExportArchiveError(Code::wrongPasswordOrDamaged)), damaged},
        {std::make_exception_ptr(ExportArchiveError(Code::damaged)), damaged},
        {std::make_exception_ptr(ExportArchiveError(Code::cutShort)), damaged},
        {std::make_exception_ptr(ExportArchiveError(Code::countMismatch)), damaged},
        {std::make_exception_ptr(ExportArchiveError(Code::recordTooLarge)), damaged},
        {std::make_exception_ptr(ExportArchiveError(Code::passwordRequired)),
         "This file is password-protected. Import it again and enter its password. Nothing was imported."},
        {std::make_exception_ptr(ExportArchiveError(Code::emptyPassword)),
         "This file is password-protected. Import it again and enter its password. Nothing was imported."},
        {std::make_exception_ptr(ExportArchiveError(Code::notPasswordProtected)),
         "This file isn't password-protected. Import it again without a password. Nothing was imported."},
        {std::make_exception_ptr(HistoryImportError::tooManyItems()),
         "This file holds more items than Velmora imports at once. Nothing was imported."},
        {std::make_exception_ptr(HistoryImportError::stoppedPartway({1, 5, 2})),
         "The import stopped after adding 1 item, which stays in your history. Import the file again to add the "
         "rest; items already here are skipped."},
        {std::make_exception_ptr(HistoryImportError::stoppedPartway({42, 0, 0})),
         "The import stopped after adding 42 items, which stay in your history. Import the file again to add the "
         "rest; items already here are skipped."},
        {std::make_exception_ptr(HistoryImportError::stoppedPartway({42, 0, 0}, true)),
         "The import stopped after adding 42 items, which stay in your history: the disk is full. Free some disk "
         "space, then import the file again to add the rest; items already here are skipped."},
        {std::make_exception_ptr(std::runtime_error("The disk is full.")), "The import didn't finish. The disk is full."},
        {std::make_exception_ptr(std::system_error(EACCES, std::generic_category(), "import file open")),
         "The import didn't finish. Permission denied."},
        // The disk had no room on the import's road, before anything was added.
        {std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category(), "import copy write")),
         ImportModel::diskFullText},
        {std::make_exception_ptr(std::system_error(EDQUOT, std::generic_category(), "import copy write")),
         ImportModel::diskFullText},
        {std::make_exception_ptr(ImportOutOfSpace()), ImportModel::diskFullText},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportModel::describe(c.error), c.sentence);
}

// The summary's three numbers are items added, items already here and items not kept. The first
// sentence is present even for 0, while the other two are dropped when their count is 0.
TEST(HistoryImportTexts, SummaryProgressAndFileLine) {
    struct Case {
        HistoryImportSummary summary;
        std::string text;
    };
    // Each number picks its own grammar: {1, 2, 1} gives "1 item", "2 were" and "1 wasn't", and
    // {5, 0, 2} skips the middle sentence and says "2 weren't".
    const Case cases[] = {
        {{0, 0, 0}, "Added 0 items."},
        {{1, 2, 1}, "Added 1 item. 2 were already here. 1 wasn't kept: too large, or older than your history limit "
                    "allows."},
        {{0, 1, 0}, "Added 0 items. 1 was already here."},
        {{5, 0, 2}, "Added 5 items. 2 weren't kept: too large, or older than your history limit allows."},
    };
    for (const Case& c : cases) EXPECT_EQ(ImportModel::summaryText(c.summary), c.text);
    EXPECT_EQ(ImportModel::progressText(3, 10), "Importing 3 of 10…");
    // Only the last component of the path is shown, not the folders above it.
    EXPECT_EQ(ImportModel::protectedFileText("/home/me/Velmora History 2025-03-01.vxexport"),
              "Velmora History 2025-03-01.vxexport is password-protected.");
}

// The warning covers the time in which the password is asked for and turned into a key. That step
// reports no progress, so without a note the sheet would seem stuck.
TEST_F(HistoryImportModel, AFileSlowToOpenSaysSoWhileItsPasswordIsAskedForAndStretched) {
    script.isSlow = true;
    auto model = script.makeModel();
    // No file has been chosen yet, so there is nothing to warn about.
    EXPECT_FALSE(model->slowStepNote());
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    ASSERT_TRUE(std::holds_alternative<ImportModel::NeedsPassword>(model->phase()));
    EXPECT_EQ(model->slowStepNote(), ImportModel::slowToOpenText);

    model->setPassword("correct horse");
    model->start(ImportModel::submitPasswordAction());
    main.runUntilIdle();
    // The import has begun but no item has come through, which is when the note is needed most.
    // The first report, {1, 3}, ends it.
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Working{0, 0}));
    EXPECT_EQ(model->slowStepNote(), ImportModel::slowToOpenText);
    main.advance(1s);
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Working{1, 3}));
    EXPECT_FALSE(model->slowStepNote()) << "the slow step is over once items arrive";
    main.advance(2s);
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::Finished{{3, 0, 0}}));
    EXPECT_FALSE(model->slowStepNote());

    // An ordinary file chosen next says nothing of the kind.
    script.isSlow = false;
    auto ordinary = script.makeModel();
    ordinary->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    EXPECT_FALSE(ordinary->slowStepNote());
}

// Supplies real archive files instead of scripted answers, since the functions under test open a
// path and read its header.
class HistoryImportHeaderTest : public ::testing::Test {
protected:
    exporttest::ArchiveFolders folders;
    exporttest::FastPasswordKDF kdf;

    // Writes an archive without any items, which is enough for header checks. A password gives a
    // protected file and nullopt a plain one. The writer must be finished before the path is
    // handed on.
    std::filesystem::path archive(const std::string& name, std::optional<std::string_view> password) {
        const auto path = folders.root / name;
        ExportArchiveWriter writer(path, password, "Velmora tests", Date(0), kdf, folders.staging);
        writer.finish();
        return path;
    }
};

// The header check runs before any password is known, so it must sort out wrong files by itself,
// including paths that are not regular files.
TEST_F(HistoryImportHeaderTest, TheHeaderTellsAProtectedFileFromAPlainOneAndRefusesWhatIsNoExport) {
    EXPECT_TRUE(ImportModel::headerNeedsPassword(archive("sealed.vxexport", "correct horse")));
    EXPECT_FALSE(ImportModel::headerNeedsPassword(archive("plain.jsonl", std::nullopt)));

    const auto text = folders.root / "notes.txt";
    exporttest::writeAll(text, exporttest::bytesOf("just some notes\n"));
    const auto pipe = folders.root / "pipe.vxexport";
    // An ASSERT, because without the pipe its case below would test a missing file instead.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    struct Case {
        std::filesystem::path path;
        std::string sentence;
    };
    // A path that exists but is no export gets the sentence about the file type. A missing one
    // keeps the system's reason, so the user can tell a wrong choice from a file that has gone.
    const Case cases[] = {
        {text, "This isn't a Velmora export file. Nothing was imported."},
        // A pipe nobody writes to would hold up the main thread if it were opened for reading.
        {pipe, "This isn't a Velmora export file. Nothing was imported."},
        {folders.root.path(), "This isn't a Velmora export file. Nothing was imported."},
        {folders.root / "missing.vxexport", "The import didn't finish. No such file or directory."},
    };
    for (const Case& c : cases) {
        // The error is caught and passed through describe, so the test compares what the user
        // would read and not the exception type.
        std::exception_ptr error;
        try {
            ImportModel::headerNeedsPassword(c.path);
        } catch (...) {
            error = std::current_exception();
        }
        // Catches the case in which the header check returned normally, which would otherwise
        // leave describe with a null pointer.
        ASSERT_TRUE(error) << c.path;
        EXPECT_EQ(ImportModel::describe(error), c.sentence) << c.path;
    }
}

TEST_F(HistoryImportHeaderTest, AnotherProgramsArchiveWithTheStrongestAllowedSettingsIsAcceptedAsSlowToOpen) {
    // Written by another program with 1 GiB, 10 passes and 16 lanes, the most the format allows.
    const auto strong = std::filesystem::path(VELMORA_SOURCE_DIR) / "tests/data/export-strong-settings.vxexport";
    // Both answers come from the header alone. No password is given and no key is derived, so even
    // these costly settings are checked quickly.
    EXPECT_TRUE(ImportModel::headerNeedsPassword(strong));
    EXPECT_TRUE(ImportModel::headerIsSlowToOpen(strong));
    EXPECT_FALSE(ImportModel::headerIsSlowToOpen(archive("ours.vxexport", "correct horse")));
    // A plain file has no password to stretch, so it cannot be slow in this sense.
    EXPECT_FALSE(ImportModel::headerIsSlowToOpen(archive("plain.jsonl", std::nullopt)));

    ManualExecutor main;
    transfertest::ScriptedImport script(main);
    script.file = strong;
    script.rightPassword = "correct horse battery";
    // Passes only the choose and run steps. No scripted header check is given, so the prompt and
    // the slow note below come from reading the real file.
    auto model = std::make_shared<ImportModel>(
        main, [&script] { return ScriptedImport::chooseStep(script); },
        [&script](std::filesystem::path at, std::optional<std::string> password, HistoryTransferProgress progress,
                  CancellationToken token) {
            return ScriptedImport::runStep(script, std::move(at), std::move(password), std::move(progress),
                                           std::move(token));
        });
    model->start(ImportModel::chooseAndImportAction());
    main.runUntilIdle();
    // The test ends at the prompt on purpose: no password is submitted, so the import step is not
    // run.
    EXPECT_EQ(model->phase(), ImportModel::Phase(ImportModel::NeedsPassword{strong, std::nullopt}));
    EXPECT_EQ(model->slowStepNote(), ImportModel::slowToOpenText);
}

} // namespace
} // namespace velmora
