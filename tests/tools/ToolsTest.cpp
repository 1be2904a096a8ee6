// The tool interface's defaults and the tool manager: registration refusals,
// the order of lifecycle calls on every switch, pointer capture, Escape and
// the hand-over to a response's next tool.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/ModelFixtures.h"
#include "model/ModelError.h"
#include "tools/RecordingTool.h"
#include "tools/Tool.h"
#include "tools/ToolTestSession.h"
#include "tools/Tools.h"
#include "viewport/View.h"

namespace {

using tool_test::CallLog;
using tool_test::RecordingTool;
using tools::CancelReason;
using tools::PointerButton;
using tools::ToolId;
using tools::ToolKey;

constexpr cgmath::Point2<float> kAt{10, 20};

// A tool that overrides only the two slots every tool must.
class BareTool final : public tools::Tool {
public:
    std::string_view StatusText() const override { return "Bare."; }
    tools::ToolHint Hint() const override { return {"Bare.", {}}; }
};

TEST(ToolInterface, DefaultSlotsAnswerTheEmptyResponseAndNeutralQueries) {
    viewport::View view;
    // No document is given, so the default slots have to answer from the view alone.
    const tools::ToolContext context{&view, std::nullopt};
    BareTool tool;
    using Slot = std::function<tools::ToolResult()>;
    // The slots hold references to the local tool and context and run only in the loop below. The
    // name beside each one tells in the trace which slot failed.
    const std::vector<std::pair<const char*, Slot>> slots{
        {"OnText", [&] { return tool.OnText(context, 'a'); }},
        {"OnLeftDown", [&] { return tool.OnLeftDown(context, 1, kAt); }},
        {"OnLeftUp", [&] { return tool.OnLeftUp(context, 1, kAt); }},
        {"OnMiddleDown", [&] { return tool.OnMiddleDown(context, 0, kAt); }},
        {"OnMiddleUp", [&] { return tool.OnMiddleUp(context, 0, kAt); }},
        {"OnRightDown", [&] { return tool.OnRightDown(context, 0, kAt); }},
        {"OnRightUp", [&] { return tool.OnRightUp(context, 0, kAt); }},
        {"OnPointerMove", [&] { return tool.OnPointerMove(context, 0, kAt); }},
        {"OnWheel", [&] { return tool.OnWheel(context, 0, 1.0f, kAt); }},
        {"OnKeyDown", [&] { return tool.OnKeyDown(context, ToolKey::kL, false, 0); }},
        {"OnKeyUp", [&] { return tool.OnKeyUp(context, ToolKey::kL, 0); }},
    };
    for (const auto& [name, slot] : slots) {
        SCOPED_TRACE(name);
        const tools::ToolResult result = slot();
        ASSERT_TRUE(result.has_value());
        // An unhandled answer matters to the manager: a press answered this way takes no pointer
        // capture.
        EXPECT_FALSE(result->handled);
        EXPECT_FALSE(result->changes.has_value());
        EXPECT_FALSE(result->point.has_value());
        EXPECT_EQ(result->action.index(), 0u);
        EXPECT_FALSE(result->next_tool.has_value());
    }
    EXPECT_EQ(tool.ValueLabel(), "Distance");
    EXPECT_EQ(tool.ValueText(), "");
    EXPECT_TRUE(tool.ShowsToolCursor(context, kAt));
    EXPECT_FALSE(tool.WantsEveryPointerMove());
    EXPECT_FALSE(tool.CapturesKeyboard());
    EXPECT_FALSE(tool.IsSampling());
    // Runs through the reason values 0 to 3 that the manager tests below see in their logs, from
    // kEscape (0) to kOutsideChange (3).
    for (int reason = 0; reason <= 3; ++reason) {
        EXPECT_FALSE(tool.ToolAfterCancel(static_cast<CancelReason>(reason)).has_value()) << reason;
    }
}

TEST(ToolInterface, ErrorsFromModelErrorsKeepOnlyTheMessage) {
    // The two entity lists are filled so that the conversion has something to drop; the tool error
    // carries only code 6 and the text.
    const model::ModelError model_error{model::ModelError::kGeometry, "edge does not belong to this drawing context",
                                        {model::EntityId{7}}, {model::EntityId{1}}};
    EXPECT_EQ(tools::ToolError::FromModelError(model_error),
              (tools::ToolError{6, "edge does not belong to this drawing context"}));
    // Code 5 belongs to input the user can correct; the manager's own refusals, tested below, use
    // 0 to 4.
    EXPECT_EQ(tools::ToolError::InvalidInput("Enter a length."), (tools::ToolError{5, "Enter a length."}));
}

// Tools A (1), B (2), T1 (3), T2 (4) and X (5), all recording into one log.
struct Bench {
    // Ids come from the number of tools registered so far, so the names get 1 to 5 in the order
    // listed. That order must agree with kA to kX and with the index used by Tool().
    Bench() {
        for (const char* name : {"A", "B", "T1", "T2", "X"}) {
            const ToolId id{static_cast<std::uint32_t>(recorders.size() + 1)};
            auto tool = std::make_unique<RecordingTool>(name, log);
            // Taken before the move, since the manager owns the tool from then on. The pointer is
            // good only while the manager keeps the tool, so not after Clear.
            recorders.push_back(tool.get());
            // EXPECT rather than ASSERT, because GoogleTest's fatal assertions cannot be used in a
            // constructor.
            EXPECT_TRUE(manager.Register({id, name}, std::move(tool)));
        }
    }
    // Takes ids 1 to 5 only: id 1 is element 0, and id 0 would wrap around to an index far outside
    // the vector.
    RecordingTool& Tool(ToolId id) { return *recorders[id.value - 1]; }
    tools::ToolContext Context() { return {&view, std::nullopt}; }
    // Whatever the log holds is forgotten.
    CallLog Take() { return std::exchange(log, {}); }

    static constexpr ToolId kA{1}, kB{2}, kT1{3}, kT2{4}, kX{5};

    viewport::View view;
    // Declared before the manager, and so destroyed after it, because the tools it owns record
    // into this log.
    CallLog log;
    std::vector<RecordingTool*> recorders;
    tools::Tools manager;
};

// Each test gets its own five registered tools with none active, and reaches the members of Bench
// directly.
struct Manager : ::testing::Test, Bench {};

TEST_F(Manager, RegistrationAndSwitchingRefusals) {
    struct Case {
        const char* name;
        std::function<tools::ToolStatus(Bench&)> call;
        tools::ToolError error;
    };
    // The first two cases break two rules at once and so fix the order of the checks: id 0 is
    // refused before the missing tool, and a missing tool before the id already in use.
    const std::vector<Case> cases{
        {"id 0 without a tool", [](Bench& m) { return m.manager.Register({ToolId{}, "Zero"}, nullptr); },
         {0, "tool ID must be valid"}},
        {"no tool under a present id", [](Bench& m) { return m.manager.Register({kA, "Again"}, nullptr); },
         {2, "tool instance must not be null"}},
        {"a present id",
         [](Bench& m) { return m.manager.Register({kA, "Again"}, std::make_unique<BareTool>()); },
         {1, "tool ID is already registered"}},
        {"activate an unknown id", [](Bench& m) { return m.manager.Activate(m.Context(), ToolId{9}); },
         {3, "tool is not registered"}},
        {"push an unknown id", [](Bench& m) { return m.manager.PushTemporary(m.Context(), ToolId{9}); },
         {3, "tool is not registered"}},
        {"pop an empty stack", [](Bench& m) { return m.manager.PopTemporary(m.Context()); },
         {4, "no temporary tool is active"}},
    };
    // With A active, a refused switch that still changed something would show in the log or in the
    // active id.
    ASSERT_TRUE(manager.Activate(Context(), kA));
    Take();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const tools::ToolStatus status = c.call(*this);
        // Fatal, because error() may be read only when the status holds one.
        ASSERT_FALSE(status.has_value());
        EXPECT_EQ(status.error(), c.error);
        EXPECT_TRUE(log.empty());  // no slot was called
        EXPECT_EQ(manager.Entries().size(), 5u);
        EXPECT_EQ(manager.ActiveToolId(), kA);
        // The refused registrations under A's id carried the name "Again", so the old name shows
        // that the entry was not replaced.
        EXPECT_EQ(manager.Find(kA)->info.name, "A");
    }
}

// Each case starts with B as the base tool, runs its setup, forgets the calls made so far and then
// compares the calls of the action alone. The comparison covers order as well as content, so a
// call added, lost or moved in a switch fails here.
TEST_F(Manager, LifecycleCallsOnEverySwitch) {
    using Steps = std::function<void(Bench&)>;
    struct Case {
        const char* name;
        Steps setup;  // after B became the base tool
        Steps action;
        // The number in Cancel(n) and ToolAfterCancel(n) is the value of the CancelReason passed:
        // 0 kEscape, 2 kInterruption, 3 kOutsideChange, and 1 when a tool is activated.
        CallLog expected;
        ToolId active_after;
    };
    // The inner function keeps its own copy of the id, since the parameter is gone by the time the
    // case runs. An ASSERT in a step leaves that step only, not the whole test.
    auto push = [](ToolId id) { return [id](Bench& m) { ASSERT_TRUE(m.manager.PushTemporary(m.Context(), id)); }; };
    // T2 ends up on top of T1, so it has to be the first one unwound.
    auto push_both = [](Bench& m) {
        ASSERT_TRUE(m.manager.PushTemporary(m.Context(), kT1));
        ASSERT_TRUE(m.manager.PushTemporary(m.Context(), kT2));
    };
    auto nothing = [](Bench&) {};
    // Temporaries are unwound from the top, each cancelled and then deactivated, and T1 is not
    // resumed when T2 leaves. B is resumed before anything else reaches it, so every OnSuspend is
    // paired with an OnResume. A plain pop deactivates without cancelling, and activating the base
    // tool again only cancels it. After a cancel only the base tool is asked for a follow-up, and
    // one that is not registered leaves B active.
    const std::vector<Case> cases{
        {"activate another tool", nothing, [](Bench& m) { ASSERT_TRUE(m.manager.Activate(m.Context(), kX)); },
         {"B.OnDeactivate", "X.OnActivate"}, kX},
        {"activate the base tool again", nothing,
         [](Bench& m) { ASSERT_TRUE(m.manager.Activate(m.Context(), kB)); }, {"B.Cancel(1)"}, kB},
        {"activate over two temporaries", push_both,
         [](Bench& m) { ASSERT_TRUE(m.manager.Activate(m.Context(), kX)); },
         {"T2.Cancel(1)", "T2.OnDeactivate", "T1.Cancel(1)", "T1.OnDeactivate", "B.OnResume", "B.OnDeactivate",
          "X.OnActivate"},
         kX},
        {"push", nothing, push(kT1), {"B.OnSuspend", "T1.OnActivate"}, kT1},
        {"pop", push(kT1), [](Bench& m) { ASSERT_TRUE(m.manager.PopTemporary(m.Context())); },
         {"T1.OnDeactivate", "B.OnResume"}, kB},
        {"push the base tool over itself", nothing, push(kB), {"B.OnSuspend", "B.OnActivate"}, kB},
        {"cancel over two temporaries", push_both,
         [](Bench& m) { m.manager.Cancel(m.Context(), CancelReason::kOutsideChange); },
         {"T2.Cancel(3)", "T2.OnDeactivate", "T1.Cancel(3)", "T1.OnDeactivate", "B.OnResume", "B.Cancel(3)",
          "B.ToolAfterCancel(3)"},
         kB},
        {"cancel activates the tool named after it", [](Bench& m) { m.Tool(kB).after_cancel = kX; },
         [](Bench& m) { m.manager.Cancel(m.Context(), CancelReason::kInterruption); },
         {"B.Cancel(2)", "B.ToolAfterCancel(2)", "B.OnDeactivate", "X.OnActivate"}, kX},
        {"a refused follow-up of a cancel is dropped", [](Bench& m) { m.Tool(kB).after_cancel = ToolId{9}; },
         [](Bench& m) { m.manager.Cancel(m.Context(), CancelReason::kEscape); },
         {"B.Cancel(0)", "B.ToolAfterCancel(0)"}, kB},
        {"clear", push(kT1), [](Bench& m) { m.manager.Clear(m.Context()); },
         {"T1.Cancel(2)", "T1.OnDeactivate", "B.OnResume", "B.OnDeactivate"}, ToolId{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new bench for each case, so that neither a tool stack nor an after_cancel setting
        // carries over to the next.
        Bench fresh;
        ASSERT_TRUE(fresh.manager.Activate(fresh.Context(), kB));
        c.setup(fresh);
        // Drops the activation of B and whatever the setup recorded.
        fresh.Take();
        c.action(fresh);
        EXPECT_EQ(fresh.log, c.expected);
        EXPECT_EQ(fresh.manager.ActiveToolId(), c.active_after);
        EXPECT_FALSE(fresh.manager.IsPointerCaptured());
    }
}

TEST_F(Manager, ClearDestroysEveryTool) {
    ASSERT_TRUE(manager.Activate(Context(), kB));
    manager.Clear(Context());
    // The pointers in recorders lead nowhere after Clear, so the checks ask the manager alone.
    EXPECT_TRUE(manager.Entries().empty());
    EXPECT_EQ(manager.ActiveTool(), nullptr);
    EXPECT_EQ(manager.BaseToolId(), ToolId{});
}

TEST_F(Manager, HandledPressCapturesThePointerUntilItsRelease) {
    ASSERT_TRUE(manager.Activate(Context(), kA));
    // Capture depends on the tool's answer: only a press reported as handled takes the pointer.
    Tool(kA).handle_presses = true;
    Take();
    ASSERT_TRUE(manager.OnButtonDown(Context(), PointerButton::kLeft, 2, kAt)->handled);
    EXPECT_TRUE(manager.IsPointerCaptured());
    EXPECT_EQ(Tool(kA).last_modifiers, 2u);

    // Presses and releases of other buttons are swallowed while captured.
    EXPECT_FALSE(manager.OnButtonDown(Context(), PointerButton::kMiddle, 0, kAt)->handled);
    // This release must not end the capture, which belongs to the left button; the check after the
    // move confirms that it is still held.
    EXPECT_FALSE(manager.OnButtonUp(Context(), PointerButton::kMiddle, 0, kAt)->handled);
    // Moves always go through.
    (void)manager.OnPointerMove(Context(), 0, {11, 21});
    // Neither middle-button event appears, so the tool never heard of them.
    EXPECT_EQ(Take(), (CallLog{"A.OnLeftDown", "A.OnPointerMove"}));
    EXPECT_TRUE(manager.IsPointerCaptured());

    (void)manager.OnButtonUp(Context(), PointerButton::kLeft, 0, kAt);
    EXPECT_FALSE(manager.IsPointerCaptured());
    // A release without any capture is still delivered; an unhandled press takes no capture.
    Tool(kA).handle_presses = false;
    (void)manager.OnButtonUp(Context(), PointerButton::kRight, 0, kAt);
    (void)manager.OnButtonDown(Context(), PointerButton::kMiddle, 0, kAt);
    EXPECT_FALSE(manager.IsPointerCaptured());
    // The left release reaches the tool although it is also the event that ends the capture.
    EXPECT_EQ(Take(), (CallLog{"A.OnLeftUp", "A.OnRightUp", "A.OnMiddleDown"}));
}

TEST_F(Manager, EscapeCancelsInsteadOfReachingTheTool) {
    // No active tool: not handled, nothing called.
    const tools::ToolResult idle = manager.OnKeyDown(Context(), ToolKey::kEscape, false, 0);
    ASSERT_TRUE(idle.has_value());
    EXPECT_FALSE(idle->handled);
    EXPECT_TRUE(log.empty());

    ASSERT_TRUE(manager.Activate(Context(), kA));
    Tool(kA).handle_presses = true;
    ASSERT_TRUE(manager.OnButtonDown(Context(), PointerButton::kLeft, 0, kAt));
    // Together with the captured press above, this gives Escape two pieces of state to clear
    // besides the tool's own.
    view.SetInferenceLock(1);
    Take();
    const tools::ToolResult escaped = manager.OnKeyDown(Context(), ToolKey::kEscape, false, 0);
    ASSERT_TRUE(escaped.has_value());
    EXPECT_TRUE(escaped->handled);
    // No OnKeyDown is recorded: the tool learns of Escape only through Cancel, and is asked for a
    // follow-up tool after that.
    EXPECT_EQ(Take(), (CallLog{"A.Cancel(0)", "A.ToolAfterCancel(0)"}));
    EXPECT_FALSE(manager.IsPointerCaptured());
    EXPECT_FALSE(view.HasInferenceLock());

    // Every other key reaches the tool with its repeat flag and modifiers.
    (void)manager.OnKeyDown(Context(), ToolKey::kL, true, 2);
    // 10 is the numeric value of ToolKey::kL.
    EXPECT_EQ(Take(), (CallLog{"A.OnKeyDown(10)"}));
    EXPECT_TRUE(Tool(kA).last_repeat);
    EXPECT_EQ(Tool(kA).last_modifiers, 2u);
}

TEST_F(Manager, NextToolOfAResponseIsActivated) {
    ASSERT_TRUE(manager.Activate(Context(), kA));
    Tool(kA).handle_keys = true;
    // The recording tool puts this id into its response, and the manager then switches to it
    // without a call to Activate from the test.
    Tool(kA).next_tool = kX;
    Take();
    const tools::ToolResult switched = manager.OnText(Context(), 'x');
    ASSERT_TRUE(switched.has_value());
    EXPECT_TRUE(switched->handled);
    // The switch waits until the slot has returned, so A finishes its event before it is
    // deactivated. It gets no Cancel on the way. 120 is the code of 'x'.
    EXPECT_EQ(Take(), (CallLog{"A.OnText(120)", "A.OnDeactivate", "X.OnActivate"}));
    EXPECT_EQ(manager.ActiveToolId(), kX);

    // An unregistered next tool: the activation's error, the active tool unchanged.
    Tool(kX).next_tool = ToolId{9};
    const tools::ToolResult refused = manager.OnKeyUp(Context(), ToolKey::kEnter, 0);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), (tools::ToolError{3, "tool is not registered"}));
    EXPECT_EQ(manager.ActiveToolId(), kX);
    // X has no OnDeactivate here, so the unknown id is refused before the active tool is touched.
    // 28 is the value of ToolKey::kEnter.
    EXPECT_EQ(Take(), (CallLog{"X.OnKeyUp(28)"}));
}

TEST_F(Manager, EntriesRunByOrderThenId) {
    EXPECT_TRUE(tools::Tools{}.Entries().empty());
    tools::Tools ordered;
    // Pairs of id and order, registered in neither sequence. Order -1 puts 3 first, the three
    // tools of order 2 follow by id as 2, 5, 9, and order 7 puts 1 last.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> registered{{5, 2}, {3, -1}, {9, 2}, {1, 7}, {2, 2}};
    for (const auto& [id, order] : registered) {
        tools::ToolInfo info{ToolId{id}, "T"};
        info.order = order;
        ASSERT_TRUE(ordered.Register(std::move(info), std::make_unique<BareTool>()));
    }
    std::vector<std::uint32_t> ids;
    for (const tools::Tools::Entry* entry : ordered.Entries()) ids.push_back(entry->info.id.value);
    EXPECT_EQ(ids, (std::vector<std::uint32_t>{3, 2, 5, 9, 1}));
}

TEST_F(Manager, EventsWithoutAnActiveToolAnswerTheEmptyResponse) {
    // A temporary tool may be pushed with no base tool beneath it; popping it leaves no active
    // tool instead of failing.
    ASSERT_TRUE(manager.PushTemporary(Context(), kA));  // base tool 0 under it
    ASSERT_TRUE(manager.PopTemporary(Context()));
    Take();
    EXPECT_FALSE(manager.OnButtonDown(Context(), PointerButton::kLeft, 0, kAt)->handled);
    EXPECT_FALSE(manager.OnWheel(Context(), 0, 1, kAt)->handled);
    // The answer is false without a tool, whereas a tool's own default is true.
    EXPECT_FALSE(manager.ShowsToolCursor(Context(), kAt));
    EXPECT_TRUE(log.empty());
}

TEST_F(Manager, MovingTakesTheToolsOver) {
    ASSERT_TRUE(manager.Activate(Context(), kA));
    tools::Tools moved = std::move(manager);
    EXPECT_EQ(moved.ActiveToolId(), kA);
    EXPECT_EQ(moved.Entries().size(), 5u);
    // A plain id keeps its value when it is moved from, so leaving the source empty means
    // resetting its ids as well as its entries.
    EXPECT_EQ(manager.ActiveToolId(), ToolId{});  // NOLINT(bugprone-use-after-move): the source is left empty
    EXPECT_TRUE(manager.Entries().empty());
}

// A tool that adds a guide point on each click and then asks for a tool that
// is not registered.
class GuideThenSwitch final : public tools::Tool {
public:
    std::string_view StatusText() const override { return "Click."; }
    tools::ToolHint Hint() const override { return {"Click.", {}}; }
    // Works on the release, so a single OnButtonUp sets it off. It needs a context with a
    // document, such as Session::Context() gives.
    tools::ToolResult OnLeftUp(const tools::ToolContext& context, std::uint32_t, cgmath::Point2<float>) override {
        auto operation = context.document->model->BeginOperation("Add guide");
        if (!operation) return std::unexpected(tools::ToolError::FromModelError(operation.error()));
        if (auto added = context.document->path->GetEntities().AddGuide(*operation, {0, 0, 0}, {0, 0, 0}); !added) {
            return std::unexpected(tools::ToolError::FromModelError(added.error()));
        }
        // The operation is finished here, before the manager sees the response, so nothing that
        // happens during the hand-over can take part in it.
        auto changes = operation->Commit();
        if (!changes) return std::unexpected(tools::ToolError::FromModelError(changes.error()));
        tools::ToolResponse response(true, std::move(*changes));
        // No tool is registered under 9, which makes the manager's activation fail once the commit
        // is done.
        response.next_tool = ToolId{9};
        return response;
    }
};

// The hand-over fails after the tool committed: the caller learns of the
// failure, and the committed operation stays in the model and its history
// (the session synchronises its scene after every tool result).
TEST(ToolManagerHandOver, ACommittedChangeStaysWhenTheNextToolCannotBeActivated) {
    tool_test::Session session(fixtures::MakeUnitSquare().model);
    tools::Tools manager;
    ASSERT_TRUE(manager.Register({ToolId{1}, "Guide"}, std::make_unique<GuideThenSwitch>()));
    ASSERT_TRUE(manager.Activate(session.Context(), ToolId{1}));
    // Read before the event, so that the comparison below shows a commit took place.
    const std::uint64_t revision = session.Model().GetRevision();

    // No press comes first: the manager delivers a release even when no button holds the pointer.
    const tools::ToolResult result = manager.OnButtonUp(session.Context(), PointerButton::kLeft, 0, kAt);
    // The error takes the place of the whole response, so the change set does not come back with
    // it. The checks below therefore look at the model itself.
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), (tools::ToolError{3, "tool is not registered"}));
    EXPECT_EQ(manager.ActiveToolId(), ToolId{1});
    EXPECT_GT(session.Model().GetRevision(), revision);
    // The guide remains an ordinary undo step under the name given to its operation.
    EXPECT_EQ(session.Model().GetUndoName(), "Add guide");
    EXPECT_EQ(session.Path().GetEntities().GetGuides().size(), 1u);
    session.ExpectValid();
}

}  // namespace
