// The application's share of the interface commands: the frame's list applied in
// order, Save and Save to Image choosing between writing and asking for a name,
// and the unsaved-changes and replace questions with a save that works or fails.
#include <gtest/gtest.h>

#include <fstream>

#include "AppDoubles.h"

namespace {

using apptest::ApplicationFixture;
using application::UnsavedChangesAnswer;

// Starts the application with default options and feeds it commands through the interface double,
// so each command takes the way of a real frame.
class ApplicationCommands : public ApplicationFixture {
protected:
    void SetUp() override {
        Start(application::AppOptions{});
        script_.errors.clear();  // start-up's own report (no Python here)
    }
    // One frame whose interface pass returned `commands`.
    void Apply(std::vector<UiCommand> commands) {
        // Draw hands these out during the frame and the application applies them after that, still
        // within the same call, so a test can check the effects right after Apply. The state drawn
        // in this frame is older than the commands.
        script_.frame_commands = std::move(commands);
        window_.Frame(*application_);
    }
    // A close request over unsaved changes: the quit waits for the answer.
    void AskToQuit() {
        // `modified` stays true until the test resets it, because the session double does not
        // clear it on a save.
        script_.modified = true;
        // A failed assertion here ends only this helper, not the test that called it.
        ASSERT_FALSE(window_.Close(*application_));
        ASSERT_TRUE(application_->QuitPending());
    }
};

TEST_F(ApplicationCommands, AppliedInListOrderAndAFailureDoesNotStopTheRest) {
    // Index 27 is the copy command, the second in the list, so the refusal falls in the middle of
    // the run.
    script_.failing = {27};
    Apply({UiCommand{EraseCommand{}}, UiCommand{CopyCommand{}}, UiCommand{HideCommand{}},
           UiCommand{OpenModelCommand{}}});
    // Erase, copy and hide reach the session in list order, the refused copy included. The open
    // command is missing because the application answers it itself with a dialog.
    EXPECT_EQ(script_.commands, (std::vector<std::size_t>{26, 27, 5}));
    EXPECT_EQ(script_.errors, std::vector<std::string>{"refused 27"});
    ASSERT_EQ(script_.dialog_requests.size(), 1u);
    // Kind 0 is the open dialog; the tests below meet 1 for saving a project and 3 for saving an
    // image.
    EXPECT_EQ(script_.dialog_requests[0].kind, 0u);
}

TEST_F(ApplicationCommands, SaveWritesProjectFilesAndAsksForOtherNames) {
    struct Case {
        const char* name;
        std::filesystem::path current;
        bool save_as;
        bool has_document;
        std::optional<std::filesystem::path> proposed;  // a save dialog with this name
        std::vector<std::filesystem::path> saved;
    };
    // A plain save writes at once only when the current path has the project extension in any
    // letter case. Otherwise a dialog proposes the name with that extension, so "models/house.skp"
    // becomes "house.zelt" without its folder. Save As asks even for a project file, and without a
    // document nothing happens.
    const Case cases[] = {
        {"SketchUp file", "models/house.skp", false, true, "house.zelt", {}},
        {"new model", "", false, true, "Untitled.zelt", {}},
        {"project file in capitals", "models/A.ZELT", false, true, std::nullopt, {"models/A.ZELT"}},
        {"save as", "models/w.zelt", true, true, "w.zelt", {}},
        {"no document", "models/w.zelt", false, false, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script_.current_path = c.current;
        script_.has_document = c.has_document;
        script_.saved.clear();
        script_.dialog_requests.clear();
        Apply({UiCommand{SaveCommand{c.save_as}}});
        EXPECT_EQ(script_.saved, c.saved);
        // This must be fatal, since the checks below read the first request.
        ASSERT_EQ(script_.dialog_requests.size(), c.proposed ? 1u : 0u);
        if (c.proposed) {
            EXPECT_EQ(script_.dialog_requests[0].kind, 1u);
            EXPECT_EQ(script_.dialog_requests[0].default_name, *c.proposed);
        }
    }
    EXPECT_TRUE(script_.errors.empty());
}

TEST_F(ApplicationCommands, SaveImageProposesThePngOfTheDocumentName) {
    // The name comes from the interface state, not from the current path, and its extension is
    // replaced. An empty name falls back to "Untitled".
    for (const auto& [file_name, proposed] : {std::pair<std::string, std::string>{"house.skp", "house.png"},
                                              {"", "Untitled.png"}}) {
        SCOPED_TRACE(file_name);
        script_.file_name = file_name;
        script_.dialog_requests.clear();
        Apply({UiCommand{SaveImageCommand{}}});
        ASSERT_EQ(script_.dialog_requests.size(), 1u);
        EXPECT_EQ(script_.dialog_requests[0].kind, 3u);
        EXPECT_EQ(script_.dialog_requests[0].default_name, proposed);
    }
}

TEST_F(ApplicationCommands, UnsavedChangesAnswers) {
    struct Case {
        const char* name;
        bool quit;         // a quit waits, else a parked open
        UnsavedChangesAnswer answer;
        bool save_fails;
        bool quits;
        std::vector<bool> resolved_opens;
        std::size_t errors;
    };
    // Each answer is tried against a waiting quit and a waiting open. A save that works lets the
    // waiting action go on, while a failed save drops it and reports one error. An open is always
    // told its fate, true to go on or false to be dropped, whereas a forgotten quit leaves nothing
    // in resolved_opens.
    const Case cases[] = {
        {"save, then quit", true, UnsavedChangesAnswer::kSave, false, true, {}, 0},
        {"failed save forgets the quit", true, UnsavedChangesAnswer::kSave, true, false, {}, 1},
        {"save, then open", false, UnsavedChangesAnswer::kSave, false, false, {true}, 0},
        {"failed save drops the open", false, UnsavedChangesAnswer::kSave, true, false, {false}, 1},
        {"discard quits", true, UnsavedChangesAnswer::kDiscard, false, true, {}, 0},
        {"discard opens", false, UnsavedChangesAnswer::kDiscard, false, false, {true}, 0},
        {"cancel keeps the window", true, UnsavedChangesAnswer::kCancel, false, false, {}, 0},
        {"cancel drops the open", false, UnsavedChangesAnswer::kCancel, false, false, {false}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The window double never takes `quit` back by itself, so a case that quit would spoil the
        // next one.
        window_.quit = false;
        script_.errors.clear();
        script_.resolved_opens.clear();
        // A project path makes the save answer write directly, without a dialog in between.
        script_.current_path = "models/w.zelt";
        script_.save_fails = c.save_fails;
        if (c.quit) {
            AskToQuit();
        } else {
            // The open is parked by setting the flag, as the double's BeginOpen would only refuse.
            script_.pending_open = true;
        }
        Apply({UiCommand{UnsavedChangesAnswerCommand{c.answer}}});
        EXPECT_EQ(window_.quit, c.quits);
        // Whatever the answer and its outcome, no question and no half-finished save may be left
        // behind.
        EXPECT_FALSE(application_->QuitPending());
        EXPECT_FALSE(application_->SaveFromPrompt());
        EXPECT_FALSE(script_.pending_open);
        EXPECT_EQ(script_.resolved_opens, c.resolved_opens);
        EXPECT_EQ(script_.errors.size(), c.errors);
        script_.modified = false;
    }
}

// A new model saved from the question: the save dialog picks an existing file,
// and the replace question decides.
TEST_F(ApplicationCommands, ReplaceQuestionAfterSavingFromTheQuestion) {
    // The temporary stream closes at the end of this statement, so the file exists before the
    // dialog names it. It survives both rounds because the session double writes nothing to disk.
    std::ofstream(folder_ / "old.zelt") << "x";
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        window_.quit = false;
        // Without a current path the save has to ask for a name, which leads to the dialog and
        // then to the replace question.
        script_.current_path.clear();
        script_.saved.clear();
        AskToQuit();
        Apply({UiCommand{UnsavedChangesAnswerCommand{UnsavedChangesAnswer::kSave}}});
        // The save is still marked as coming from the question while the dialog is open, so that
        // its end can decide about the quit.
        ASSERT_TRUE(application_->SaveFromPrompt());
        script_.dialog_results = {{1, folder_ / "old.zelt"}};
        window_.Frame(*application_);
        ASSERT_EQ(application_->PendingReplaceDestination(), std::optional(folder_ / "old.zelt"));

        Apply({UiCommand{ReplaceProjectAnswerCommand{replace}}});
        EXPECT_FALSE(application_->PendingReplaceDestination());
        EXPECT_FALSE(application_->SaveFromPrompt());
        EXPECT_FALSE(application_->QuitPending());
        // Keeping the old file also gives up the quit; replacing it saves once and then quits.
        EXPECT_EQ(window_.quit, replace);
        EXPECT_EQ(script_.saved.size(), replace ? 1u : 0u);
        script_.modified = false;
    }
}

// The questions the interface shows come from the application's waiting actions.
TEST_F(ApplicationCommands, TheFrameAsksTheQuestionsThatWait) {
    window_.Frame(*application_);
    EXPECT_FALSE(script_.drawn_state.unsaved_changes_question);
    script_.pending_open = true;
    window_.Frame(*application_);
    EXPECT_TRUE(script_.drawn_state.unsaved_changes_question);

    std::ofstream(folder_ / "old.zelt") << "x";
    Apply({UiCommand{UnsavedChangesAnswerCommand{UnsavedChangesAnswer::kSave}}});  // a new model: the dialog
    script_.dialog_results = {{1, folder_ / "old.zelt"}};
    // This frame takes the dialog's result; the next one is run so that its Draw shows the
    // question that follows from it.
    window_.Frame(*application_);
    window_.Frame(*application_);
    EXPECT_FALSE(script_.drawn_state.unsaved_changes_question);  // the replace question first
    // The interface gets only the file name, not the whole path.
    EXPECT_EQ(script_.drawn_state.replace_destination, "old.zelt");
    Apply({UiCommand{ReplaceProjectAnswerCommand{true}}});
    // The answer was applied after the previous Draw, so one more frame is needed to see the
    // question gone.
    window_.Frame(*application_);
    EXPECT_EQ(script_.drawn_state.replace_destination, "");
    EXPECT_FALSE(script_.drawn_state.unsaved_changes_question);
    EXPECT_EQ(script_.resolved_opens, std::vector<bool>{true});  // saved, so the open goes on
}

TEST_F(ApplicationCommands, ASaveDialogEndingWithoutAFileDropsTheWaitingQuit) {
    script_.current_path.clear();
    AskToQuit();
    Apply({UiCommand{UnsavedChangesAnswerCommand{UnsavedChangesAnswer::kSave}}});
    // The dialog ended without a choice, which counts as giving up the save and with it the quit.
    script_.dialog_results = {{1, std::nullopt}};
    window_.Frame(*application_);
    EXPECT_FALSE(application_->QuitPending());
    EXPECT_FALSE(window_.quit);
    // A later close asks again.
    EXPECT_FALSE(window_.Close(*application_));
    EXPECT_TRUE(application_->QuitPending());
}

}  // namespace
