// Values, attributes, lists and panels through the program's calls.
#include "fixture.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace rtest {
namespace {

// Fixture for every test below: each starts with the test panel loaded. The discard test counts on
// this panel being handle 1 and on later loads getting 2, 3, 4 and 5.
class Values : public RuntimeTest {
protected:
    void SetUp() override
    {
        // The base setup runs first, so the panel is loaded into the runtime it prepares.
        RuntimeTest::SetUp();
        panel = loadTestPanel();
        ASSERT_EQ(panel, 1);
    }
    // Everything a failing call must leave alone.
    std::string snapshot()
    {
        std::string s;
        // Puts each control's value fields, mode, row count and selected row into one string, so
        // one comparison catches a change to any of them. Panel visibility and children are not
        // included.
        for (auto &[id, c] : uir::findPanel(panel)->controls) {
            s += std::to_string(id) + ":" + std::to_string(c.intValue) + "," +
                 std::to_string(c.floatValue) + "," + c.stringValue + "," +
                 std::to_string(c.mode) + "," + std::to_string(c.items.size()) + "," +
                 std::to_string(c.selected) + ";";
        }
        return s;
    }
    int panel = 0;
};

// What each value call gives on each kind of control.
struct TypingCase {
    int control;
    // Expected return code of each call on the control, where 0 means it succeeds. Only the
    // failing setters are tried with a snapshot check; the succeeding ones are tried after the
    // getters.
    int setInt, setDouble, setString, getInt, getDouble, getString;
};

TEST_F(Values, EachKindTakesOnlyItsOwnValueType)
{
    constexpr int W = UIE_WRONG_TYPE;
    // On the empty list, setting 1 fails with a bad value because no row holds it, and reading
    // fails with a bad index because nothing is selected.
    const TypingCase cases[] = {
        {kButton, W, W, W, W, W, W},
        {kToggle, 0, W, W, 0, W, W},
        {kTime, W, 0, W, W, 0, W},
        {kCount, 0, W, W, 0, W, W},
        {kLed, 0, W, W, 0, W, W},
        {kEdit, W, W, 0, W, W, 0},
        {kLabel, W, W, 0, W, W, 0},
        {kFrame, W, W, W, W, W, W},
        {kList, UIE_BAD_VALUE, W, W, UIE_BAD_INDEX, W, W}, // empty list
        {kTimer, W, W, W, W, W, W},
    };
    for (const TypingCase &c : cases) {
        SCOPED_TRACE("control " + std::to_string(c.control));
        int i = 0;
        double d = 0;
        float f = 0;
        char s[32];
        std::string before = snapshot();
        if (c.setInt != 0) {
            EXPECT_EQ(SetCtrlValInt(panel, c.control, 1), c.setInt);
            // A rejected set must leave every control exactly as it was.
            EXPECT_EQ(snapshot(), before);
        }
        if (c.setDouble != 0) {
            EXPECT_EQ(SetCtrlValDouble(panel, c.control, 1.0), c.setDouble);
            EXPECT_EQ(snapshot(), before);
        }
        if (c.setString != 0) {
            EXPECT_EQ(SetCtrlValString(panel, c.control, "x"), c.setString);
            EXPECT_EQ(snapshot(), before);
        }
        EXPECT_EQ(GetCtrlValInt(panel, c.control, &i), c.getInt);
        EXPECT_EQ(GetCtrlValDouble(panel, c.control, &d), c.getDouble);
        // The float getter accepts the same controls as the double getter, so it shares the
        // getDouble code.
        EXPECT_EQ(GetCtrlValFloat(panel, c.control, &f), c.getDouble);
        EXPECT_EQ(GetCtrlValString(panel, c.control, s, sizeof s), c.getString);
        // Each control that takes ints must give back the 7 just set.
        if (c.setInt == 0) {
            EXPECT_EQ(SetCtrlValInt(panel, c.control, 7), 0);
            EXPECT_EQ(GetCtrlValInt(panel, c.control, &i), 0);
            EXPECT_EQ(i, 7);
        }
        if (c.setString == 0) {
            // In UTF-8 these five Cyrillic letters take 10 bytes, so with the terminator they fit
            // the 32-byte buffer.
            EXPECT_EQ(SetCtrlValString(panel, c.control, "текст"), 0);
            EXPECT_EQ(GetCtrlValString(panel, c.control, s, sizeof s), 0);
            EXPECT_STREQ(s, "текст");
        }
    }
}

// Handles 99, 0 and -3 name no panel, and 99 names no control on panel 1. The last check shows
// that none of these rejected calls touched the panel.
TEST_F(Values, UnknownPanelOrControlAndBadArguments)
{
    int i = 0;
    std::string before = snapshot();
    EXPECT_EQ(SetCtrlValInt(99, kToggle, 1), UIE_BAD_PANEL);
    EXPECT_EQ(SetCtrlValInt(panel, 99, 1), UIE_BAD_CONTROL);
    EXPECT_EQ(GetCtrlValInt(0, kToggle, &i), UIE_BAD_PANEL);
    EXPECT_EQ(SetCtrlAttribute(panel, 99, ATTR_CTRL_MODE, 0), UIE_BAD_CONTROL);
    EXPECT_EQ(InsertListItem(-3, kList, -1, "x", 1), UIE_BAD_PANEL);
    EXPECT_EQ(DisplayPanel(99), UIE_BAD_PANEL);
    EXPECT_EQ(GetCtrlValInt(panel, kToggle, nullptr), UIE_BAD_ARGUMENT);
    EXPECT_EQ(SetCtrlValString(panel, kEdit, nullptr), UIE_BAD_ARGUMENT);
    EXPECT_EQ(PostDeferredCall(nullptr, nullptr), UIE_BAD_ARGUMENT);
    EXPECT_EQ(MessagePopup(nullptr, "x"), UIE_BAD_ARGUMENT);
    EXPECT_EQ(RegisterCtrlCallback("", recordCtrl), UIE_BAD_ARGUMENT);
    EXPECT_EQ(RegisterCtrlCallback("x", nullptr), UIE_BAD_ARGUMENT);
    EXPECT_EQ(snapshot(), before);
}

TEST_F(Values, NumericsAreCoercedIntoTheirRange)
{
    struct Case {
        double in;
        float out;
    };
    // The time control holds values from 0.001 to 100, and out-of-range input is clamped rather
    // than rejected. For example, -1 and 0 become 0.001, while 500, infinity and 1e300 become 100.
    for (Case c : {Case{0.05, 0.05f}, Case{500, 100.0f}, Case{-1, 0.001f}, Case{0.0, 0.001f},
                   Case{std::numeric_limits<double>::infinity(), 100.0f}, Case{1e300, 100.0f}}) {
        ASSERT_EQ(SetCtrlValDouble(panel, kTime, c.in), 0) << c.in;
        float f = 0;
        double d = 0;
        GetCtrlValFloat(panel, kTime, &f);
        GetCtrlValDouble(panel, kTime, &d);
        EXPECT_EQ(f, c.out) << c.in;
        // The double getter returns the stored float widened, so setting 0.05 reads back as
        // double(0.05f), not as 0.05.
        EXPECT_EQ(d, static_cast<double>(c.out)) << "stored as a 4-byte float";
    }
    // NaN is the only input refused. The value stays at the 100 left by the 1e300 case.
    EXPECT_EQ(SetCtrlValDouble(panel, kTime, std::nan("")), UIE_BAD_VALUE);
    float f = 0;
    GetCtrlValFloat(panel, kTime, &f);
    EXPECT_EQ(f, 100.0f);

    // The count control is clamped to 0..10: 20 becomes 10, -5 becomes 0, and 4 is kept.
    for (auto [in, out] : {std::pair{20, 10}, {-5, 0}, {4, 4}}) {
        ASSERT_EQ(SetCtrlValInt(panel, kCount, in), 0);
        int v = -1;
        GetCtrlValInt(panel, kCount, &v);
        EXPECT_EQ(v, out) << in;
    }
    // Toggles and LEDs hold whatever the program sets.
    int v = 0;
    // 65535 would be outside any small range, yet it is kept unchanged.
    SetCtrlValInt(panel, kLed, 65535);
    GetCtrlValInt(panel, kLed, &v);
    EXPECT_EQ(v, 65535);
}

TEST_F(Values, ControlModeAttribute)
{
    int mode = -1;
    EXPECT_EQ(GetCtrlAttribute(panel, kCount, ATTR_CTRL_MODE, &mode), 0);
    EXPECT_EQ(mode, VAL_INDICATOR);
    EXPECT_EQ(GetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, &mode), 0);
    EXPECT_EQ(mode, VAL_HOT);
    EXPECT_EQ(SetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
    EXPECT_EQ(GetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, &mode), 0);
    EXPECT_EQ(mode, VAL_INDICATOR);
    // Only the two mode constants are accepted, so 2 is refused as a value. The unknown attribute
    // number 621 is refused as an attribute.
    EXPECT_EQ(SetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, 2), UIE_BAD_VALUE);
    EXPECT_EQ(SetCtrlAttribute(panel, kToggle, 621, 1), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(GetCtrlAttribute(panel, kToggle, 621, &mode), UIE_BAD_ATTRIBUTE);
    EXPECT_EQ(GetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, &mode), 0);
    EXPECT_EQ(mode, VAL_INDICATOR);
}

TEST_F(Values, ListRowsAndSelection)
{
    int v = 0, n = -1;
    EXPECT_LT(GetCtrlValInt(panel, kList, &v), 0) << "an empty list has no value";
    EXPECT_EQ(InsertListItem(panel, kList, -1, "a", 10), 0);
    EXPECT_EQ(GetCtrlValInt(panel, kList, &v), 0);
    EXPECT_EQ(v, 10) << "filling an empty list selects its first row";
    EXPECT_EQ(InsertListItem(panel, kList, -1, "b", 20), 0);
    // The new row "c" pushes "a" from row 0 to row 1, and the selection moves with it.
    EXPECT_EQ(InsertListItem(panel, kList, 0, "c", 20), 0); // before the selected row
    EXPECT_EQ(GetCtrlValInt(panel, kList, &v), 0);
    EXPECT_EQ(v, 10) << "the selected row stays selected";
    // With 3 rows, the valid positions are 0 to 3, plus -1 to append, so both 4 and -2 are
    // refused.
    EXPECT_EQ(InsertListItem(panel, kList, 4, "d", 1), UIE_BAD_INDEX);
    EXPECT_EQ(InsertListItem(panel, kList, -2, "d", 1), UIE_BAD_INDEX);
    EXPECT_EQ(InsertListItem(panel, kList, 0, nullptr, 1), UIE_BAD_ARGUMENT);
    EXPECT_EQ(GetNumListItems(panel, kList, &n), 0);
    EXPECT_EQ(n, 3);

    // The rows are now c(20), a(10), b(20). Two rows hold 20, and the first of them, row 0, is
    // chosen.
    EXPECT_EQ(SetCtrlValInt(panel, kList, 20), 0);
    EXPECT_EQ(uir::findControl(panel, kList)->selected, 0) << "the first row with that value";
    // No row holds 99, so the selection is left at row 0.
    EXPECT_EQ(SetCtrlValInt(panel, kList, 99), UIE_BAD_VALUE);
    EXPECT_EQ(uir::findControl(panel, kList)->selected, 0);

    EXPECT_EQ(ClearListCtrl(panel, kList), 0);
    EXPECT_EQ(GetNumListItems(panel, kList, &n), 0);
    EXPECT_EQ(n, 0);
    // Once cleared, the list has no selection again, just as before any row was added.
    EXPECT_LT(GetCtrlValInt(panel, kList, &v), 0);

    EXPECT_EQ(ClearListCtrl(panel, kToggle), UIE_NOT_LIST);
    EXPECT_EQ(InsertListItem(panel, kToggle, -1, "x", 1), UIE_NOT_LIST);
    EXPECT_EQ(GetNumListItems(panel, kToggle, &n), UIE_NOT_LIST);
}

TEST_F(Values, TextIsCopiedOnlyWhenItFits)
{
    ASSERT_EQ(SetCtrlValString(panel, kEdit, "12345"), 0);
    char buf[8];
    std::memset(buf, '#', sizeof buf);
    // "12345" needs 6 bytes with its terminator. A 5-byte buffer is refused and left untouched, so
    // there is no partial copy.
    EXPECT_EQ(GetCtrlValString(panel, kEdit, buf, 5), UIE_BUFFER_TOO_SMALL);
    EXPECT_EQ(buf[0], '#') << "nothing written";
    EXPECT_EQ(GetCtrlValString(panel, kEdit, buf, 6), 0);
    EXPECT_STREQ(buf, "12345");
    EXPECT_EQ(GetCtrlValString(panel, kEdit, buf, 0), UIE_BAD_ARGUMENT);
    EXPECT_EQ(GetCtrlValString(panel, kEdit, nullptr, 8), UIE_BAD_ARGUMENT);

    // 255 characters plus the terminator fill the 256-byte buffer exactly.
    std::string longText(255, 'x');
    ASSERT_EQ(SetCtrlValString(panel, kDisplay, longText.c_str()), 0);
    char big[256];
    EXPECT_EQ(GetCtrlValString(panel, kDisplay, big, sizeof big), 0);
    EXPECT_EQ(std::string(big), longText);
}

// The calls below change values, modes, list rows and visibility. DefaultPanel must then reset
// only the values of the toggle, time, count and edit controls to the defaults the panel was
// loaded with.
TEST_F(Values, DefaultPanelRestoresValuesOnly)
{
    SetCtrlValInt(panel, kToggle, 1);
    SetCtrlValDouble(panel, kTime, 9);
    SetCtrlValInt(panel, kCount, 8);
    SetCtrlValString(panel, kEdit, "zzz");
    SetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, VAL_INDICATOR);
    SetCtrlAttribute(panel, kCount, ATTR_CTRL_MODE, VAL_HOT);
    InsertListItem(panel, kList, -1, "a", 1);
    InsertListItem(panel, kList, -1, "b", 2);
    SetCtrlValInt(panel, kList, 2);
    // The panel is shown first, so the later visibility check proves DefaultPanel does not hide
    // it.
    DisplayPanel(panel);

    ASSERT_EQ(DefaultPanel(panel), 0);

    int v = -1, mode = -1;
    float f = 0;
    char s[8];
    GetCtrlValInt(panel, kToggle, &v);
    EXPECT_EQ(v, 0);
    GetCtrlValFloat(panel, kTime, &f);
    EXPECT_EQ(f, 0.05f);
    GetCtrlValInt(panel, kCount, &v);
    EXPECT_EQ(v, 3);
    GetCtrlValString(panel, kEdit, s, sizeof s);
    EXPECT_STREQ(s, "abc");
    // Modes and visibility stay as the program set them.
    GetCtrlAttribute(panel, kToggle, ATTR_CTRL_MODE, &mode);
    EXPECT_EQ(mode, VAL_INDICATOR);
    GetCtrlAttribute(panel, kCount, ATTR_CTRL_MODE, &mode);
    EXPECT_EQ(mode, VAL_HOT);
    EXPECT_TRUE(uir::findPanel(panel)->visible);
    GetCtrlValInt(panel, kList, &v);
    EXPECT_EQ(v, 2) << "rows and the selected row stay";
    GetNumListItems(panel, kList, &v);
    EXPECT_EQ(v, 2);
}

TEST_F(Values, DiscardingAPanelDiscardsItsChildren)
{
    // Handles are issued in load order, which makes the chain panel 1, child 2, grandchild 3, and
    // a separate top-level panel 4.
    int child = loadTestPanel(panel, 2);
    int grandchild = loadTestPanel(child, 2);
    int other = loadTestPanel(0, 2);
    ASSERT_EQ(std::vector<int>({child, grandchild, other}), std::vector<int>({2, 3, 4}));

    SetCtrlValInt(grandchild, 2, 1); // the panel looked up last, gone with its grandparent
    EXPECT_EQ(DiscardPanel(panel), 0);
    // The grandchild is checked first because it is the panel looked up last before the discard.
    for (int h : {grandchild, panel, child}) {
        EXPECT_EQ(DisplayPanel(h), UIE_BAD_PANEL) << h;
        EXPECT_EQ(SetCtrlValInt(h, 2, 1), UIE_BAD_PANEL) << h;
    }
    EXPECT_EQ(DiscardPanel(panel), UIE_BAD_PANEL);
    EXPECT_EQ(DisplayPanel(other), 0);
    // Only the unrelated panel survives.
    EXPECT_EQ(uir::panels().size(), 1u);
    // Handle 5 comes next even though 1 to 3 were freed.
    EXPECT_EQ(loadTestPanel(), 5) << "handles are not reused";

    // Discarding a child takes it out of its parent's list.
    int c2 = loadTestPanel(other, 2);
    EXPECT_EQ(DiscardPanel(c2), 0);
    EXPECT_TRUE(uir::findPanel(other)->children.empty());
}

TEST_F(Values, ShowHideCursorAndHelpReachTheHooks)
{
    std::vector<std::string> seen;
    auto &a = uir::automation();
    a.onShowHide = [&](int p, bool shown) {
        seen.push_back((shown ? "show " : "hide ") + std::to_string(p));
    };
    a.onCursor = [&](int code) { seen.push_back("cursor " + std::to_string(code)); };
    a.onSystemHelp = [&](const std::string &f, int cmd, unsigned long topic) {
        seen.push_back("help " + f + " " + std::to_string(cmd) + " " + std::to_string(topic));
    };
    a.onHtmlHelp = [&](const std::string &f, int cmd) {
        seen.push_back("html " + f + " " + std::to_string(cmd));
    };

    // Showing an already shown panel still reaches the hook, and so does setting the same cursor
    // twice, giving two events each. The refused cursor 12345 gives no event.
    DisplayPanel(panel);
    DisplayPanel(panel);
    HidePanel(panel);
    EXPECT_FALSE(uir::findPanel(panel)->visible);
    EXPECT_EQ(SetMouseCursor(VAL_HOUR_GLASS_CURSOR), 0);
    EXPECT_EQ(SetMouseCursor(VAL_HOUR_GLASS_CURSOR), 0);
    EXPECT_EQ(SetMouseCursor(12345), UIE_BAD_VALUE);
    int cursor = 0;
    EXPECT_EQ(GetMouseCursor(&cursor), 0);
    EXPECT_EQ(cursor, VAL_HOUR_GLASS_CURSOR);
    SystemHelp("TMV72.hlp", HELP_CONTEXTPOPUP, 111, 0);
    ShowHtmlHelp("TMV72.chm", HH_DISPLAY_TOPIC, nullptr);

    // The expected texts show the constants as the runtime passes them: the hour-glass cursor as
    // 17, the help command as 8 and the HTML command as 0.
    EXPECT_EQ(seen, (std::vector<std::string>{"show 1", "show 1", "hide 1", "cursor 17",
                                              "cursor 17", "help TMV72.hlp 8 111",
                                              "html TMV72.chm 0"}));
}

// A back end that cannot start.
class DeadBackend : public uir::Backend {
public:
    const char *name() const override { return "dead"; }
    // init returns false, so a runtime started on this back end never comes up.
    bool init() override { return false; }
    void messagePopup(const std::string &, const std::string &) override {}
    int confirmPopup(const std::string &, const std::string &) override { return 0; }
    int runLoop() override { return 0; }
    void quitLoop(int) override {}
    void processEvents() override {}
    void processDraw() override {}
    void postDeferred(DeferredCallbackPtr, void *) override {}
    void act(const uir::OperatorAction &) override {}
};

TEST(RuntimeStart, CallsNeedTheRunTimeStarted)
{
    // The runtime is returned to its unstarted state, in which each call answers that it is not
    // initialized.
    uir::resetForTests();
    int v = 0;
    EXPECT_EQ(LoadPanel(0, "tmv72.uir", 2), UIE_NOT_INITIALIZED);
    EXPECT_EQ(GetCtrlValInt(1, 2, &v), UIE_NOT_INITIALIZED);
    EXPECT_EQ(RunUserInterface(), UIE_NOT_INITIALIZED);
    EXPECT_EQ(MessagePopup("a", "b"), UIE_NOT_INITIALIZED);

    uir::setBackend(std::make_unique<DeadBackend>());
    // With a back end that fails to start, InitCVIRTEEx returns 0 and the runtime stays unstarted.
    EXPECT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 0);
    EXPECT_EQ(DisplayPanel(1), UIE_NOT_INITIALIZED);

    uir::resetForTests();
    // With no back end set, start-up uses the memory back end and InitCVIRTEEx returns 1. A second
    // call also returns 1.
    EXPECT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 1);
    EXPECT_STREQ(uir::backend()->name(), "memory");
    uir::setBackend(std::make_unique<DeadBackend>()); // too late: ignored
    EXPECT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 1);
    EXPECT_STREQ(uir::backend()->name(), "memory");
    CloseCVIRTE();
    // After CloseCVIRTE, calls are refused again, as before any start.
    EXPECT_EQ(DisplayPanel(1), UIE_NOT_INITIALIZED);
    // The final reset keeps this test's state from reaching the tests that run after it.
    uir::resetForTests();
}

} // namespace
} // namespace rtest
