// The headless back end: the operator's hand, the queue, boxes and the loop.
#include "fixture.h"

namespace rtest {
namespace {

// Joins the log entries with single spaces so a whole event sequence compares as one string. The
// separator goes only before the second and later entries: {"c2:3", "c2:1"} becomes "c2:3 c2:1",
// and an empty log becomes "".
std::string join(const std::vector<std::string> &v)
{
    std::string s;
    for (const std::string &e : v)
        s += (s.empty() ? "" : " ") + e;
    return s;
}

// Each test gets a freshly loaded test panel whose list holds two rows. Row 0 is "a" with value 10
// and row 1 is "b" with value 20; the list cases below read these values back, as in c10:3=10 and
// c10:1=20.
class Memory : public RuntimeTest {
protected:
    void SetUp() override
    {
        RuntimeTest::SetUp();
        panel = loadTestPanel();
        // The test stops here unless the first panel loaded gets handle 1, so handles such as 77
        // below are certain to be unknown.
        ASSERT_EQ(panel, 1);
        // Index -1 appends, so "a" is row 0 and "b" row 1. Setting row 2 is then out of range,
        // which is why that case expects UIE_BAD_INDEX.
        InsertListItem(panel, kList, -1, "a", 10);
        InsertListItem(panel, kList, -1, "b", 20);
    }
    int panel = 0;
};

// Event 1 = commit, 3 = left click; "=v" is the control's int value when the
// callback ran.
struct HandCase {
    const char *what;
    int control;
    bool indicator; // switched to indicator mode first
    const char *action; // "click", "left", or the text for setValue
    // The return code of the hand call itself, known before anything is dispatched.
    int result;
    // The joined log after draining. It is empty for every refused action, because a refused
    // action queues nothing.
    const char *events;
};

TEST_F(Memory, EventOrderPerControlKind)
{
    // Trace of "toggle click": the left click arrives with the old value (c3:3=0), then the toggle
    // flips and the commit carries 1 (c3:1=1). Numerics, LEDs, edit fields and labels get only the
    // left click, with no commit. A control in indicator mode also gets the left click but no
    // commit.
    const HandCase cases[] = {
        {"button click", kButton, false, "click", 0, "c2:3 c2:1"},
        {"toggle click flips before the commit", kToggle, false, "click", 0, "c3:3=0 c3:1=1"},
        {"numeric click", kTime, false, "click", 0, "c4:3"},
        {"indicator numeric click", kCount, false, "click", 0, "c5:3=3"},
        {"LED click", kLed, false, "click", 0, "c6:3=0"},
        {"edit field click", kEdit, false, "click", 0, "c7:3"},
        {"label click", kLabel, false, "click", 0, "c8:3"},
        {"list click keeps the row", kList, false, "click", 0, "c10:3=10"},
        {"button as indicator", kButton, true, "click", 0, "c2:3"},
        {"toggle as indicator", kToggle, true, "click", 0, "c3:3=0"},
        {"button left click", kButton, false, "left", 0, "c2:3"},
        {"toggle left click", kToggle, false, "left", 0, "c3:3=0"},
        {"toggle set", kToggle, false, "1", 0, "c3:1=1"},
        {"toggle set 2", kToggle, false, "2", UIE_BAD_VALUE, ""},
        {"int numeric set beyond its range", kCount, false, "99", UIE_BAD_ATTRIBUTE, ""},
        {"hot int numeric set", kHotInt, false, "-42", 0, "c12:1=-42"},
        {"hot int numeric set text", kHotInt, false, "4x", UIE_BAD_VALUE, ""},
        {"list set row", kList, false, "1", 0, "c10:1=20"},
        {"list set missing row", kList, false, "2", UIE_BAD_INDEX, ""},
        {"edit field set", kEdit, false, "новый", UIE_WRONG_TYPE, ""},
        {"LED set", kLed, false, "1", UIE_BAD_ATTRIBUTE, ""},
        {"label set", kLabel, false, "x", UIE_BAD_ATTRIBUTE, ""},
        {"button set", kButton, false, "1", UIE_WRONG_TYPE, ""},
        {"indicator toggle set", kToggle, true, "1", UIE_BAD_ATTRIBUTE, ""},
        {"timer click", kTimer, false, "click", UIE_WRONG_TYPE, ""},
        {"unknown control", 99, false, "click", UIE_BAD_CONTROL, ""},
    };
    for (const HandCase &c : cases) {
        SCOPED_TRACE(c.what);
        // Values go back to their defaults between cases, but control modes do not, so the
        // indicator mode is undone by hand at the end of the case.
        ASSERT_EQ(DefaultPanel(panel), 0);
        // Row 0 is selected explicitly so each list case starts from value 10, whatever an earlier
        // case chose.
        SetCtrlValInt(panel, kList, 10);
        if (c.indicator)
            SetCtrlAttribute(panel, c.control, ATTR_CTRL_MODE, VAL_INDICATOR);
        // Cleared after the setup calls, so only what the hand action causes is compared.
        events.clear();
        std::string action = c.action;
        // Any action text other than "click" or "left" is the text to type. So "1", "99" and
        // "новый" all go through setValue.
        int r = action == "click"  ? uir::hand::click(panel, c.control)
                : action == "left" ? uir::hand::leftClick(panel, c.control)
                                   : uir::hand::setValue(panel, c.control, action);
        EXPECT_EQ(r, c.result);
        EXPECT_TRUE(events.empty()) << "queued, not dispatched at once";
        ProcessSystemEvents();
        EXPECT_EQ(join(events), c.events);
        if (c.indicator)
            SetCtrlAttribute(panel, c.control, ATTR_CTRL_MODE, VAL_HOT); // DefaultPanel keeps modes
    }
}

// The time numeric takes "500" and clamps it to 100. It refuses "abc" and "nan" at once, so after
// draining, only one commit (c4:1) has reached the callback.
TEST_F(Memory, OperatorValuesFollowTheControlsRules)
{
    ASSERT_EQ(uir::hand::setValue(panel, kTime, "500"), 0);
    ASSERT_EQ(uir::hand::setValue(panel, kTime, "abc"), UIE_BAD_VALUE);
    ASSERT_EQ(uir::hand::setValue(panel, kTime, "nan"), UIE_BAD_VALUE);
    ProcessSystemEvents();
    float f = 0;
    GetCtrlValFloat(panel, kTime, &f);
    EXPECT_EQ(f, 100.0f) << "coerced into the range";
    EXPECT_EQ(join(events), "c4:1");

    // A toggle holding a number other than 0/1 goes to 0 under the hand.
    SetCtrlValInt(panel, kToggle, 5);
    // The left click still reports the held 5 before the hand changes it; the commit then carries
    // the new value.
    events.clear();
    uir::hand::click(panel, kToggle);
    ProcessSystemEvents();
    EXPECT_EQ(join(events), "c3:3=5 c3:1=0");

    // These calls set values directly and return a code. A LED refuses operator input, a toggle
    // refuses a double, row 5 is past the two rows, and a toggle is not a list.
    EXPECT_EQ(uir::operatorSetInt(panel, kLed, 1), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(uir::operatorSetDouble(panel, kToggle, 1), UIE_WRONG_TYPE);
    EXPECT_EQ(uir::operatorSelectRow(panel, kList, 5), UIE_BAD_INDEX);
    EXPECT_EQ(uir::operatorSelectRow(panel, kToggle, 0), UIE_NOT_LIST);
}

// A menu choice and the close box are queued like clicks. The unknown menu name and panel 77 are
// refused on the spot and queue nothing, so the log holds only two entries.
TEST_F(Memory, MenuCloseBoxAndUnknownTargets)
{
    DisplayPanel(panel);
    EXPECT_EQ(uir::hand::chooseMenu("recordMenu"), 0);
    EXPECT_EQ(uir::hand::closePanel(panel), 0);
    EXPECT_EQ(uir::hand::chooseMenu("nosuch"), UIE_BAD_ARGUMENT);
    EXPECT_EQ(uir::hand::closePanel(77), UIE_BAD_PANEL);
    EXPECT_EQ(uir::hand::click(77, kButton), UIE_BAD_PANEL);
    ProcessSystemEvents();
    EXPECT_EQ(join(events), "m1/3@1 p:11");
    EXPECT_TRUE(uir::findPanel(panel)->visible) << "the close box does not close the panel";
}

// Callbacks that drive the run-time from inside, as the program does.
int gPanel = 0;
// Set only while postsDeferred runs. This lets deferred record whether it ran inside the posting
// callback or after it.
bool gInCallback = false;
// What deferred saw, one entry per run. The test clears it before use, since it outlives each
// test.
std::vector<std::string> gDeferredSaw;

// Records its data string with " inside" or " after". "restore after" in the test shows the call
// waited until the posting callback had returned.
void deferred(void *data)
{
    gDeferredSaw.push_back(std::string(static_cast<const char *>(data)) +
                           (gInCallback ? " inside" : " after"));
}

// Acts only on the commit. The flag is raised around PostDeferredCall, so a deferred call run from
// within it would record "inside".
int postsDeferred(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    gInCallback = true;
    PostDeferredCall(deferred, const_cast<char *>("restore"));
    events.push_back("posted");
    gInCallback = false;
    return 0;
}

// Logs on both sides of QuitUserInterface(5). "quit returned" following "quit" shows that the quit
// returns to the callback and only ends the loop afterwards.
int quits(int, int, int event, void *, int, int)
{
    if (event == EVENT_COMMIT) {
        events.push_back("quit");
        QuitUserInterface(5);
        events.push_back("quit returned");
    }
    return 0;
}

// Logs each event as control:event. On the commit it queues a left click on the LED of gPanel, an
// event added to the queue while the queue is being drained.
int clicksAgain(int, int control, int event, void *, int, int)
{
    events.push_back(std::to_string(control) + ":" + std::to_string(event));
    if (event == EVENT_COMMIT)
        uir::hand::leftClick(gPanel, kLed);
    return 0;
}

// Rebinds the callback name "record", which the button's events reach, and copies the panel handle
// into gPanel for the free callbacks above.
class MemoryDriven : public Memory {
protected:
    // Binds the button's callback name to another function.
    void bindButton(CtrlCallbackPtr fn)
    {
        RegisterCtrlCallback("record", fn);
        gPanel = panel;
    }
};

TEST_F(MemoryDriven, DeferredCallRunsAfterThePostingCallbackReturns)
{
    bindButton(postsDeferred);
    gDeferredSaw.clear();
    uir::hand::click(panel, kButton);
    ProcessSystemEvents();
    EXPECT_EQ(join(events), "posted");
    EXPECT_EQ(join(gDeferredSaw), "restore after");
}

int timerLogs(int, int control, int event, void *, int, int)
{
    if (event == EVENT_TIMER_TICK)
        events.push_back("tick " + std::to_string(control));
    if (event == EVENT_COMMIT && control == kButton) {
        events.push_back("box opens");
        MessagePopup("t", "x");
        events.push_back("box closed");
    }
    return 0;
}

// The button's commit opens a message box from inside the callback.
TEST_F(MemoryDriven, TickDispatchOrderAroundABox)
{
    bindButton(timerLogs);
    // The hook answers the box. It queues a tick while the box is open, and "tick 11" landing
    // between "box opens" and "box closed" shows the tick is handled before MessagePopup returns.
    uir::automation().onPopup = [](uir::PopupKind, const std::string &, const std::string &) {
        uir::hand::tick();
        return 0;
    };
    uir::hand::click(panel, kButton);
    ProcessSystemEvents();
    EXPECT_EQ(join(events), "box opens tick 11 box closed");
}

// With no hook set, nothing answers, and the confirm box returns UIE_NO_ANSWER.
TEST_F(Memory, ConfirmationAnswers)
{
    EXPECT_EQ(ConfirmPopup("a", "b"), UIE_NO_ANSWER) << "nobody to answer";
    int answer = 0;
    uir::automation().onPopup = [&](uir::PopupKind, const std::string &, const std::string &) {
        return answer;
    };
    // Traces: 1 gives 1, 0 gives 0, 7 is read as 1, and -1 and -200 give UIE_NO_ANSWER.
    for (auto [given, expected] :
         {std::pair{1, 1}, {0, 0}, {7, 1}, {-1, UIE_NO_ANSWER}, {-200, UIE_NO_ANSWER}}) {
        answer = given;
        EXPECT_EQ(ConfirmPopup("a", "b"), expected) << given;
    }
    // The hook still answers -200 here, yet the message box returns 0.
    EXPECT_EQ(MessagePopup("a", "b"), 0);
}

// The button's left click and commit, then the LED's left click (6:3) that was queued during the
// commit. All are handled by the one ProcessSystemEvents call.
TEST_F(MemoryDriven, EventsQueuedWhileDrainingAreHandled)
{
    bindButton(clicksAgain);
    uir::hand::click(panel, kButton);
    ProcessSystemEvents();
    EXPECT_EQ(join(events), "2:3 2:1 6:3");
}

// nextAction queues two clicks on its first call. The first click's commit calls
// QuitUserInterface(5), so the loop returns 5 and nextAction is never called a second time.
TEST_F(MemoryDriven, LoopRunsActionsUntilQuitAndQuitEndsItAfterTheCallback)
{
    bindButton(quits);
    int step = 0;
    uir::automation().nextAction = [&] {
        ++step;
        if (step == 1)
            uir::hand::click(panel, kButton);
        if (step == 1)
            uir::hand::click(panel, kButton); // still queued when the loop ends
        return step < 10;
    };
    EXPECT_EQ(RunUserInterface(), 5);
    EXPECT_EQ(step, 1);
    EXPECT_EQ(join(events), "quit quit returned");

    // Without a next action an idle loop returns; outside a loop quitting does nothing.
    uir::automation().nextAction = nullptr;
    events.clear();
    // The 3 passed here is not what the next loop returns; that loop returns 5, because of the
    // click still queued.
    EXPECT_EQ(QuitUserInterface(3), 0);
    EXPECT_EQ(RunUserInterface(), 5) << "the click left in the queue quits this loop";
    EXPECT_EQ(join(events), "quit quit returned");
    // The queue is now empty and there is no nextAction, so the loop ends at once with 0.
    EXPECT_EQ(RunUserInterface(), 0);
}

// nextAction queues one tick on its first call. The loop handles the tick between calls and ends
// when the third call returns false, giving 0.
TEST_F(Memory, NextActionEndingTheLoop)
{
    int calls = 0;
    uir::automation().nextAction = [&] {
        ++calls;
        if (calls == 1)
            uir::hand::tick();
        return calls < 3;
    };
    EXPECT_EQ(RunUserInterface(), 0);
    EXPECT_EQ(calls, 3);
    // Exactly one entry, for the one tick queued by the first call.
    EXPECT_EQ(join(events), "c11:15");
}

// A tick queued by the hand waits: ProcessDrawEvents does not deliver it, and ProcessSystemEvents
// does.
TEST_F(Memory, TimerTicksOnlyWhenTheQueueIsDrained)
{
    uir::hand::tick();
    EXPECT_TRUE(events.empty());
    ProcessDrawEvents();
    EXPECT_TRUE(events.empty());
    ProcessSystemEvents();
    EXPECT_EQ(join(events), "c11:15");
}

} // namespace
} // namespace rtest
