// The Qt back end under real mouse clicks and keys (QTest), offscreen.
#include "platform/userint.h"
#include "runtime/qt/hand/qtest_hand.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/qt/qt_led.h"
#include "runtime/operator_action.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAction>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace {

// Path of the test panel resource, taken from the TMV72_TEST_PANELS macro.
const char *const kPanels = TMV72_TEST_PANELS;
// Control ids on the test resource's first panel. Each log entry starts with one of these, so "5
// commit=2.5" is TIME.
enum {
    BUTTON = 2,
    TOGGLE = 3,
    CHECK = 4,
    TIME = 5,
    SLOT = 6,
    LAMP = 7,
    LABEL = 8,
    LIST = 9,
    TEXT = 10,
    TIMER = 11,
    NUMBER = 12,
    BOX_BUTTON = 13,
    SELF_OFF = 14,
};

// Filled by the callbacks below and emptied by take(). Each test compares it with the expected
// entries.
std::vector<std::string> g_log;
// Makes recTimer end the running loop with code 7. TearDown clears it so no later test quits on a
// tick.
bool g_quitOnTick = false;

// Reads the value as an int first, then as a double, and gives "" when both fail. So a button logs
// "2 commit", a toggle "3 commit=1", and the float TIME falls through to %.6g, printing 0.05 as
// "=0.05" and 100 as "=100".
std::string valueText(int panel, int control)
{
    int i = 0;
    if (GetCtrlValInt(panel, control, &i) == 0)
        return "=" + std::to_string(i);
    double d = 0;
    if (GetCtrlValDouble(panel, control, &d) == 0) {
        char b[32];
        std::snprintf(b, sizeof b, "=%.6g", d);
        return b;
    }
    return "";
}

// Only the four events the tests check get names; every other event logs as "other".
const char *eventName(int event)
{
    switch (event) {
    case EVENT_COMMIT: return "commit";
    case EVENT_LEFT_CLICK: return "left";
    case EVENT_CLOSE: return "close";
    case EVENT_TIMER_TICK: return "tick";
    default: return "other";
    }
}

// The callback behind most controls: "id event=value", with the value read at the moment the event
// is delivered.
int rec(int panel, int control, int event, void *, int, int)
{
    g_log.push_back(std::to_string(control) + " " + eventName(event) + valueText(panel, control));
    return 0;
}

// Logs ticks and, when asked, quits the loop from inside the tick.
int recTimer(int, int, int event, void *, int, int)
{
    g_log.push_back(std::string("timer ") + eventName(event));
    if (g_quitOnTick)
        QuitUserInterface(7);
    return 0;
}

// Panel events, such as the close box, log as "panel <event>".
int recPanel(int, int event, void *, int, int)
{
    g_log.push_back(std::string("panel ") + eventName(event));
    return 0;
}

// Logs the menu item id that reaches the callback.
void recMenu(int, int item, void *, int)
{
    g_log.push_back("menu " + std::to_string(item));
}

void deferred(void *)
{
    g_log.push_back("deferred");
}

// Posts a deferred call, then opens a box: the deferred call runs after the
// box's answer, never before it.
int boxButton(int, int, int event, void *, int, int)
{
    if (event != EVENT_COMMIT)
        return 0;
    PostDeferredCall(deferred, nullptr);
    MessagePopup("Заголовок", "<b>текст</b>");
    g_log.push_back("box returned");
    return 0;
}

// Turns itself into an indicator on the left click: no commit may follow.
int selfOff(int panel, int control, int event, void *, int, int)
{
    g_log.push_back(std::to_string(control) + " " + eventName(event));
    if (event == EVENT_LEFT_CLICK)
        SetCtrlAttribute(panel, control, ATTR_CTRL_MODE, VAL_INDICATOR);
    return 0;
}

// SetUp builds a new automated Qt back end. The table-driven tests call SetUp() again for each
// case, so every case starts from a freshly loaded panel with default values.
class QtBackendTest : public ::testing::Test {
public:
    void SetUp() override { start(uir::makeAutomatedQtBackend()); }
    void TearDown() override
    {
        // Resets the run-time and both globals, so the next test's callbacks start clean.
        uir::resetForTests();
        g_log.clear();
        g_quitOnTick = false;
    }

    // Registers the callback names, installs the back end, then initializes and loads. After
    // DisplayPanel, the first drain runs whatever showing the panel queued, and the log is cleared
    // so tests see only their own events.
    void start(std::unique_ptr<uir::Backend> backend)
    {
        // Resetting here too lets one test call start() twice, once per back end, as the
        // comparison test does.
        uir::resetForTests();
        g_log.clear();
        RegisterCtrlCallback("rec", rec);
        RegisterCtrlCallback("rec_timer", recTimer);
        RegisterCtrlCallback("box_button", boxButton);
        RegisterCtrlCallback("self_off", selfOff);
        RegisterPanelCallback("rec_panel", recPanel);
        RegisterMenuCallback("rec_menu", recMenu);
        uir::setBackend(std::move(backend));
        ASSERT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 1);
        panel = LoadPanel(0, kPanels, 1);
        ASSERT_GT(panel, 0);
        // Panel 2 of the resource is loaded as a child of the main panel.
        child = LoadPanel(panel, kPanels, 2);
        ASSERT_GT(child, 0);
        // Three rows with values 10, 20 and 30. The leading blanks and "<i>" check that row texts
        // are shown exactly as given.
        InsertListItem(panel, LIST, -1, "  1", 10);
        InsertListItem(panel, LIST, -1, "  2", 20);
        InsertListItem(panel, LIST, -1, "  3 <i>", 30);
        DisplayPanel(panel);
        ProcessSystemEvents();
        g_log.clear();
    }

    // The Qt widget the back end made for a control of the main panel. The accessors below cast it
    // to the widget type each test expects.
    QWidget *widget(int control) const { return uir::qtControlWidget(panel, control); }
    QAbstractButton *button(int control) const { return qobject_cast<QAbstractButton *>(widget(control)); }
    QDoubleSpinBox *timeSpin() const { return qobject_cast<QDoubleSpinBox *>(widget(TIME)); }
    QListWidget *list() const { return qobject_cast<QListWidget *>(widget(LIST)); }
    // The line edit inside a spin box, where a real mouse click on the field lands.
    QLineEdit *editOf(int control) const { return widget(control)->findChild<QLineEdit *>(); }

    // Clicks the centre of the row's rectangle in the viewport, since a list view takes its mouse
    // events there.
    void clickRow(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, list()->visualItemRect(list()->item(row)).center());
    }
    // Selecting all first makes the typed text replace the old value; Return then commits it.
    void typeInto(int control, const QString &text)
    {
        auto *spin = qobject_cast<QAbstractSpinBox *>(widget(control));
        spin->selectAll();
        QTest::keyClicks(spin, text);
        QTest::keyClick(spin, Qt::Key_Return);
    }

    // Drains queued events first so their entries are included, then hands back the log and leaves
    // it empty.
    std::vector<std::string> take()
    {
        ProcessSystemEvents();
        std::vector<std::string> out;
        out.swap(g_log);
        return out;
    }

    int panel = 0;
    int child = 0;
};

using Log = std::vector<std::string>;

// The mouse on each kind of control: the left click when the button goes
// down, the commit only where the control commits, with the new value.
TEST_F(QtBackendTest, MouseClickOnEachKindOfControl)
{
    struct Case {
        const char *what;
        std::function<void(QtBackendTest &)> act;
        Log expected;
    };
    // The left click reports the value before the change: "3 left=0", then "3 commit=1". Numeric
    // fields, the lamp, the label and the text display get only the left click, and the right
    // button gives nothing.
    const std::vector<Case> cases = {
        {"command button", [](QtBackendTest &t) { QTest::mouseClick(t.widget(BUTTON), Qt::LeftButton); },
         {"2 left", "2 commit"}},
        {"toggle button", [](QtBackendTest &t) { QTest::mouseClick(t.widget(TOGGLE), Qt::LeftButton); },
         {"3 left=0", "3 commit=1"}},
        {"check box", [](QtBackendTest &t) { QTest::mouseClick(t.widget(CHECK), Qt::LeftButton); },
         {"4 left=0", "4 commit=1"}},
        {"float numeric's field", [](QtBackendTest &t) { QTest::mouseClick(t.editOf(TIME), Qt::LeftButton); },
         {"5 left=0.05"}},
        {"int indicator", [](QtBackendTest &t) { QTest::mouseClick(t.editOf(SLOT), Qt::LeftButton); },
         {"6 left=0"}},
        {"lamp", [](QtBackendTest &t) { QTest::mouseClick(t.widget(LAMP), Qt::LeftButton); }, {"7 left=0"}},
        {"label", [](QtBackendTest &t) { QTest::mouseClick(t.widget(LABEL), Qt::LeftButton); }, {"8 left"}},
        {"text display", [](QtBackendTest &t) { QTest::mouseClick(t.widget(TEXT), Qt::LeftButton); },
         {"10 left"}},
        // The row under the mouse is chosen before the left click arrives.
        {"list row", [](QtBackendTest &t) { t.clickRow(1); }, {"9 left=20", "9 commit=20"}},
        {"right button", [](QtBackendTest &t) { QTest::mouseClick(t.widget(BUTTON), Qt::RightButton); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh panel per case, so each case starts from defaults (toggles off, TIME 0.05, list
        // on row 0).
        SetUp();
        c.act(*this);
        EXPECT_EQ(take(), c.expected);
    }
}

// The keyboard commits without a left click.
TEST_F(QtBackendTest, KeysCommitWithoutLeftClick)
{
    struct Case {
        const char *what;
        std::function<void(QtBackendTest &)> act;
        Log expected;
    };
    // Typing "0.050", equal to the current value, still commits. The Up arrow moves 0.05 to 0.06,
    // and keys typed without Enter commit nothing.
    const std::vector<Case> cases = {
        {"Space on a toggle", [](QtBackendTest &t) { QTest::keyClick(t.widget(TOGGLE), Qt::Key_Space); },
         {"3 commit=1"}},
        {"Space on a check box", [](QtBackendTest &t) { QTest::keyClick(t.widget(CHECK), Qt::Key_Space); },
         {"4 commit=1"}},
        {"Enter on a button", [](QtBackendTest &t) { QTest::keyClick(t.widget(BUTTON), Qt::Key_Return); },
         {"2 commit"}},
        {"number typed, Enter", [](QtBackendTest &t) { t.typeInto(TIME, "2.5"); }, {"5 commit=2.5"}},
        {"same number typed again", [](QtBackendTest &t) { t.typeInto(TIME, "0.050"); }, {"5 commit=0.05"}},
        {"arrow up", [](QtBackendTest &t) { QTest::keyClick(t.widget(TIME), Qt::Key_Up); }, {"5 commit=0.06"}},
        {"int typed", [](QtBackendTest &t) { t.typeInto(NUMBER, "7"); }, {"12 commit=7"}},
        {"row down, Enter",
         [](QtBackendTest &t) {
             // Down moves from row 0 to row 1, so Return commits its value 20.
             QTest::keyClick(t.list(), Qt::Key_Down);
             QTest::keyClick(t.list(), Qt::Key_Return);
         },
         {"9 commit=20"}},
        {"typing without Enter", [](QtBackendTest &t) { QTest::keyClicks(t.widget(TIME), "3"); }, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.act(*this);
        EXPECT_EQ(take(), c.expected);
    }
}

// A time typed as the operator writes it: what the field then shows is what
// the program reads; text that is no number changes nothing and, once the
// field is left, goes back to the last value. "enter": the operator presses
// Enter; "start": clicks «Пуск» while still typing; "tab": leaves the field.
TEST_F(QtBackendTest, TimeTypedAsTheOperatorWritesIt)
{
    // then says how the typing ends, and shown is the spin box text afterwards, with the comma as
    // decimal sign.
    struct Case {
        const char *typed;
        const char *then;
        const char *shown;
        Log expected;
    };
    // Traces: "250" is clamped to 100 and shown "100,000". "abc" with Enter stays in the field and
    // commits nothing, but Tab puts back "0,050". With "start", the typed time commits before the
    // button's own left click and commit.
    const std::vector<Case> cases = {
        {"1,5", "enter", "1,500", {"5 commit=1.5"}},
        {"1.5", "enter", "1,500", {"5 commit=1.5"}},
        {"0,0004", "enter", "0,001", {"5 commit=0.001"}},
        {"12,3456", "enter", "12,346", {"5 commit=12.346"}},
        {"250", "enter", "100,000", {"5 commit=100"}},
        {"-3", "enter", "0,001", {"5 commit=0.001"}},
        {"abc", "enter", "abc", {}},
        {"1,2,3", "enter", "1,2,3", {}},
        {"", "enter", "", {}},
        {"abc", "tab", "0,050", {}},
        {"1,5", "tab", "1,500", {"5 commit=1.5"}},
        {"1,5", "start", "1,500", {"5 commit=1.5", "2 left", "2 commit"}},
        {"250", "start", "100,000", {"5 commit=100", "2 left", "2 commit"}},
        {"abc", "start", "0,050", {"2 left", "2 commit"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " " + c.then);
        SetUp();
        QWidget *window = uir::qtPanelWindow(panel);
        // The window is activated so the key clicks reach the focused spin box.
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window, 60000)); // a guard, for a busy machine
        QDoubleSpinBox *spin = timeSpin();
        spin->setFocus(Qt::OtherFocusReason);
        spin->selectAll();
        // Deleting the selected text empties the field, so only the typed text is in it.
        QTest::keyClick(spin, Qt::Key_Delete);
        QTest::keyClicks(spin, c.typed);
        const std::string then = c.then;
        if (then == "enter")
            QTest::keyClick(spin, Qt::Key_Return);
        else if (then == "tab")
            QTest::keyClick(spin, Qt::Key_Tab);
        else
            QTest::mouseClick(widget(BUTTON), Qt::LeftButton);
        EXPECT_EQ(take(), c.expected);
        EXPECT_EQ(spin->text(), c.shown);
        double read = 0;
        // The value the program reads, compared below with what the field shows.
        GetCtrlVal(panel, TIME, &read);
        char shownByProgram[32];
        // Formatted with the field's three decimals so it can be compared to the spin box text
        // once the dot becomes a comma.
        std::snprintf(shownByProgram, sizeof shownByProgram, "%.3f", read);
        // Counts as refused when the log does not start with control 5. That covers an empty log
        // as well as the start cases where only the button commits.
        const bool refused = c.expected.empty() || c.expected.front().rfind("5 ", 0) != 0;
        if (refused)
            EXPECT_STREQ(shownByProgram, "0.050") << "no number: the value stays";
        else
            EXPECT_EQ(QString(shownByProgram).replace('.', ','), spin->text()) << "shown is what is read";
        // The field is marked refused only when Enter was pressed on text that is no number; Tab
        // and the button click leave the mark off.
        EXPECT_EQ(spin->property("refused").toBool(), then == "enter" && refused);
    }
    // The allowed range is told.
    EXPECT_EQ(timeSpin()->toolTip(), "Допустимо от 0,001 до 100,000");
}

// What the program sets shows on screen and never looks like the operator.
TEST_F(QtBackendTest, ValuesSetByTheProgramShowWithoutEvents)
{
    struct Case {
        const char *what;
        std::function<void(int)> set;
        std::function<bool(QtBackendTest &)> shown;
    };
    // 1000 shows as 100, so the program's value is clamped too. Word 65535 lights the lamp, value
    // 30 selects row 2, and inserting at index 0 makes four rows with the new one first.
    const std::vector<Case> cases = {
        {"toggle", [](int p) { SetCtrlVal(p, TOGGLE, 1); }, [](QtBackendTest &t) { return t.button(TOGGLE)->isChecked(); }},
        {"check box", [](int p) { SetCtrlVal(p, CHECK, 1); }, [](QtBackendTest &t) { return t.button(CHECK)->isChecked(); }},
        {"float numeric", [](int p) { SetCtrlVal(p, TIME, 12.5); },
         [](QtBackendTest &t) { return t.timeSpin()->value() == 12.5; }},
        {"float numeric beyond its range", [](int p) { SetCtrlVal(p, TIME, 1000.0); },
         [](QtBackendTest &t) { return t.timeSpin()->value() == 100.0; }},
        {"int indicator", [](int p) { SetCtrlVal(p, SLOT, 7); },
         [](QtBackendTest &t) { return qobject_cast<QSpinBox *>(t.widget(SLOT))->value() == 7; }},
        {"state lamp", [](int p) { SetCtrlVal(p, LAMP, 65535); },
         [](QtBackendTest &t) { return dynamic_cast<uir::qt::LedWidget *>(t.widget(LAMP))->isLit(); }},
        {"list value", [](int p) { SetCtrlVal(p, LIST, 30); }, [](QtBackendTest &t) { return t.list()->currentRow() == 2; }},
        {"list rows", [](int p) { InsertListItem(p, LIST, 0, "  0", 0); },
         [](QtBackendTest &t) { return t.list()->count() == 4 && t.list()->item(0)->text() == "  0"; }},
        {"text", [](int p) { SetCtrlVal(p, TEXT, "ТМВ72-10"); },
         [](QtBackendTest &t) { return qobject_cast<QLabel *>(t.widget(TEXT))->text() == "ТМВ72-10"; }},
        {"defaults back",
         [](int p) {
             SetCtrlVal(p, TOGGLE, 1);
             SetCtrlVal(p, TIME, 9.0);
             // Puts back TOGGLE off and TIME 0.05 after both were changed.
             DefaultPanel(p);
         },
         [](QtBackendTest &t) { return !t.button(TOGGLE)->isChecked() && t.timeSpin()->value() == 0.05; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        c.set(panel);
        // Draining runs nothing: values the program sets raise no callbacks.
        EXPECT_EQ(take(), Log{});
        EXPECT_TRUE(c.shown(*this));
    }
}

// Text reaches the screen as it is: markup shows literally.
TEST_F(QtBackendTest, TextsArePlain)
{
    // Markup in a text set by the program must appear as characters, not formatting.
    SetCtrlVal(panel, TEXT, "<b>жирный</b>");
    auto *text = qobject_cast<QLabel *>(widget(TEXT));
    EXPECT_EQ(text->textFormat(), Qt::PlainText);
    EXPECT_EQ(text->text(), "<b>жирный</b>");
    auto *label = qobject_cast<QLabel *>(widget(LABEL));
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    EXPECT_EQ(list()->item(2)->text(), "  3 <i>");
}

// On a child panel Enter presses its first button, unless a list or a spin
// box has the focus: there Enter belongs to them.
TEST_F(QtBackendTest, EnterOnAChildPanel)
{
    // The child's list, control 3, gets two rows so that Down has somewhere to go.
    InsertListItem(child, 3, -1, "a", 1);
    InsertListItem(child, 3, -1, "b", 2);
    DisplayPanel(child);
    QWidget *window = uir::qtPanelWindow(child);
    auto *childList = qobject_cast<QListWidget *>(uir::qtControlWidget(child, 3));
    // With the focus on the window itself, Return presses the child's first button, control 2.
    window->setFocus();
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(take(), Log{"2 commit"});
    // With the list focused, Down moves to row 1 (value 2) and Return commits the list instead of
    // pressing the button.
    childList->setFocus();
    QTest::keyClick(childList, Qt::Key_Down);
    QTest::keyClick(childList, Qt::Key_Return);
    EXPECT_EQ(take(), Log{"3 commit=2"});
}

// Control mode 0 turns a control into an indicator: the operator's hand
// cannot change it, the left click still arrives; mode 1 gives it back.
TEST_F(QtBackendTest, IndicatorModeBlocksTheChangeNotTheLeftClick)
{
    struct Case {
        const char *what;
        int control;
        std::function<void(QtBackendTest &)> mouse;
        std::function<void(QtBackendTest &)> keys;
        Log whileIndicator; // mouse, then keys
        Log whenHotAgain;   // mouse
    };
    // For the list, clicking row 1 in indicator mode logs "9 left=10", still reporting row 0, and
    // Down and Return change nothing. Once hot again, the same click selects row 1 and commits 20.
    const std::vector<Case> cases = {
        {"command button", BUTTON, [](QtBackendTest &t) { QTest::mouseClick(t.widget(BUTTON), Qt::LeftButton); },
         [](QtBackendTest &t) { QTest::keyClick(t.widget(BUTTON), Qt::Key_Space); }, {"2 left"},
         {"2 left", "2 commit"}},
        {"toggle", TOGGLE, [](QtBackendTest &t) { QTest::mouseClick(t.widget(TOGGLE), Qt::LeftButton); },
         [](QtBackendTest &t) { QTest::keyClick(t.widget(TOGGLE), Qt::Key_Space); }, {"3 left=0"},
         {"3 left=0", "3 commit=1"}},
        {"check box", CHECK, [](QtBackendTest &t) { QTest::mouseClick(t.widget(CHECK), Qt::LeftButton); },
         [](QtBackendTest &t) { QTest::keyClick(t.widget(CHECK), Qt::Key_Space); }, {"4 left=0"},
         {"4 left=0", "4 commit=1"}},
        {"numeric", TIME, [](QtBackendTest &t) { QTest::mouseClick(t.editOf(TIME), Qt::LeftButton); },
         [](QtBackendTest &t) {
             t.typeInto(TIME, "7");
             QTest::keyClick(t.widget(TIME), Qt::Key_Up);
         },
         {"5 left=0.05"}, {"5 left=0.05"}},
        {"list", LIST, [](QtBackendTest &t) { t.clickRow(1); },
         [](QtBackendTest &t) {
             QTest::keyClick(t.list(), Qt::Key_Down);
             QTest::keyClick(t.list(), Qt::Key_Return);
         },
         {"9 left=10"}, {"9 left=20", "9 commit=20"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Read before the switch, so the check below shows that neither mouse nor keys changed the
        // value.
        const std::string before = valueText(panel, c.control);
        ASSERT_EQ(SetCtrlAttribute(panel, c.control, ATTR_CTRL_MODE, VAL_INDICATOR), 0);
        c.mouse(*this);
        c.keys(*this);
        EXPECT_EQ(take(), c.whileIndicator);
        EXPECT_EQ(valueText(panel, c.control), before);
        ASSERT_EQ(SetCtrlAttribute(panel, c.control, ATTR_CTRL_MODE, VAL_HOT), 0);
        c.mouse(*this);
        EXPECT_EQ(take(), c.whenHotAgain);
    }
}

// Boxes open for real and close with the hook's answer; what the hook sets
// going is handled while the box is open.
TEST_F(QtBackendTest, BoxesAnsweredThroughTheHook)
{
    struct Case {
        uir::PopupKind kind;
        int answer;
        int expected;
        QStringList buttons;
    };
    const std::vector<Case> cases = {
        {uir::PopupKind::Message, 0, 0, {"OK"}},
        {uir::PopupKind::Confirm, 1, 1, {"Да", "Нет"}},
        {uir::PopupKind::Confirm, 0, 0, {"Да", "Нет"}},
        {uir::PopupKind::Confirm, -1, UIE_NO_ANSWER, {"Да", "Нет"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        SetUp();
        // With the manual timer, ticks come only from hand::tick, so the single "timer tick" in
        // the log is the one the hook queues.
        uir::automation().manualTimer = true;
        QString seenTitle, seenText;
        // Starts at RichText, so the format check fails unless the hook actually read the box's
        // label.
        Qt::TextFormat seenFormat = Qt::RichText;
        QStringList seenButtons;
        // Runs while the box is modal. It records what the box shows, queues a tick and gives the
        // answer.
        uir::automation().onPopup = [&](uir::PopupKind kind, const std::string &, const std::string &) {
            EXPECT_EQ(kind, c.kind);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            EXPECT_NE(box, nullptr);
            if (box) {
                seenTitle = box->windowTitle();
                seenText = box->text();
                // qt_msgbox_label is the object name Qt gives a QMessageBox's text label.
                seenFormat = box->findChild<QLabel *>("qt_msgbox_label")->textFormat();
                for (QAbstractButton *b : box->buttons())
                    seenButtons << b->text();
            }
            uir::hand::tick();
            return c.answer;
        };
        int result = 0;
        if (c.kind == uir::PopupKind::Message)
            result = MessagePopup("Заголовок", "<b>текст</b>");
        else
            result = ConfirmPopup("Заголовок", "<b>текст</b>");
        // Logged after the box returns. The expected order has the tick first, so the tick was
        // handled while the box was open.
        g_log.push_back("returned");
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(seenTitle, "Заголовок");
        EXPECT_EQ(seenText, "<b>текст</b>");
        EXPECT_EQ(seenFormat, Qt::PlainText);
        // Both lists are sorted, since the order of a QMessageBox's buttons depends on the
        // platform's layout.
        seenButtons.sort();
        QStringList expectedButtons = c.buttons;
        expectedButtons.sort();
        EXPECT_EQ(seenButtons, expectedButtons);
        EXPECT_EQ(take(), (Log{"timer tick", "returned"}));
        // No box is left open after it has answered.
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    }
}

// The close box goes to the panel's callback and the window stays; Esc there
// does nothing. A child panel's close box and Esc give its close control a
// commit, as a click on it would; the control's callback decides.
TEST_F(QtBackendTest, CloseBoxAndEsc)
{
    QWidget *main = uir::qtPanelWindow(panel);
    ASSERT_NE(main, nullptr);
    // close() returns false because the close is refused. The panel callback gets the close event,
    // and the window stays.
    EXPECT_FALSE(main->close());
    EXPECT_TRUE(main->isVisible());
    EXPECT_EQ(take(), Log{"panel close"});
    // Esc on the main panel is not turned into any event.
    QTest::keyClick(main, Qt::Key_Escape);
    EXPECT_EQ(take(), Log{});

    // The hand's close box takes the same path as the real one.
    EXPECT_EQ(uir::hand::closePanel(panel), 0);
    EXPECT_EQ(take(), Log{"panel close"});
    EXPECT_TRUE(main->isVisible());

    // On the child, the real close box, Esc and the hand all give control 2 a commit. rec does not
    // hide the panel, so the window stays open.
    DisplayPanel(child);
    QWidget *childWindow = uir::qtPanelWindow(child);
    EXPECT_FALSE(childWindow->close());
    EXPECT_EQ(take(), Log{"2 commit"});
    QTest::keyClick(childWindow, Qt::Key_Escape);
    EXPECT_EQ(take(), Log{"2 commit"});
    EXPECT_EQ(uir::hand::closePanel(child), 0);
    EXPECT_EQ(take(), Log{"2 commit"});
    EXPECT_TRUE(childWindow->isVisible()) << "only the close control's callback hides a panel";

    // A close control that takes no input gets nothing.
    SetCtrlAttribute(child, 2, ATTR_CTRL_MODE, VAL_INDICATOR);
    // The close is still refused with the close control as an indicator, and nothing is logged.
    EXPECT_FALSE(childWindow->close());
    EXPECT_EQ(take(), Log{});
}

// The keys of the menu bar come from the resource file; a child panel opens
// with its list under the operator's keys.
TEST_F(QtBackendTest, MenuKeysAndTheChildListsFocus)
{
    auto *main = qobject_cast<QMainWindow *>(uir::qtPanelWindow(panel));
    // The first item of the first menu. The & in its text marks the mnemonic from the resource.
    QAction *item = main->menuBar()->actions().front()->menu()->actions().front();
    EXPECT_EQ(item->text(), "&Действие");
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_D));
    EXPECT_EQ(main->menuBar()->actions().front()->text(), "Файл") << "no mnemonic given, none made up";

    InsertListItem(child, 3, -1, "a", 1);
    InsertListItem(child, 3, -1, "b", 2);
    DisplayPanel(child);
    QWidget *childWindow = uir::qtPanelWindow(child);
    auto *childList = qobject_cast<QListWidget *>(uir::qtControlWidget(child, 3));
    // Showing the child puts the focus on its list, so the keys below go to the list without a
    // click.
    ASSERT_EQ(childWindow->focusWidget(), childList);
    QTest::keyClick(childWindow->focusWidget(), Qt::Key_Down);
    QTest::keyClick(childWindow->focusWidget(), Qt::Key_Return);
    EXPECT_EQ(take(), Log{"3 commit=2"});
}

// A lamp whose word is neither 0 nor 1 looks like neither and says its
// word; for a screen reader its value is the word.
TEST_F(QtBackendTest, LampShowsItsWord)
{
    struct Case {
        int word;
        bool lit, odd;
        const char *tip;
    };
    // The cases run in order on one lamp: 0 is off, 1 is lit, and 2 and 65535 are lit and marked
    // odd, with a tooltip that states the word.
    const std::vector<Case> cases = {
        {0, false, false, "Выключено (0)"},
        {1, true, false, "Включено (1)"},
        {2, true, true, "Слово состояния 2: ни 0, ни 1"},
        {65535, true, true, "Слово состояния 65535: ни 0, ни 1"},
    };
    auto *lamp = dynamic_cast<uir::qt::LedWidget *>(widget(LAMP));
    ASSERT_NE(lamp, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.word);
        SetCtrlVal(panel, LAMP, c.word);
        EXPECT_EQ(lamp->isLit(), c.lit);
        EXPECT_EQ(lamp->isOdd(), c.odd);
        EXPECT_EQ(lamp->toolTip(), c.tip);
        QAccessibleInterface *a = QAccessible::queryAccessibleInterface(lamp);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(a->valueInterface(), nullptr);
        // A screen reader gets the word itself as the lamp's value, and its name is Лампа.
        EXPECT_EQ(a->valueInterface()->currentValue().toInt(), c.word);
        EXPECT_EQ(a->text(QAccessible::Name), "Лампа");
    }
}

// The operator's hand (what the scenario runner drives) gives the same
// events, in the same order, with the same results, as on the in-memory back
// end.
TEST_F(QtBackendTest, OperatorsHandMatchesTheMemoryBackEnd)
{
    struct Step {
        const char *op;
        int control;
        const char *value;
    };
    // Clicks on every control and on ids 15 and 99, value sets in range, out of range and not
    // numbers, mode switches, two menu names, the close box, a tick, panel 99 and a batch. Run
    // identically on both back ends.
    const std::vector<Step> script = {
        {"click", BUTTON, ""},    {"click", TOGGLE, ""},     {"click", CHECK, ""},      {"click", TIME, ""},
        {"click", SLOT, ""},      {"click", LAMP, ""},       {"click", LABEL, ""},      {"click", LIST, ""},
        {"click", TEXT, ""},      {"click", 15, ""},         {"left", BUTTON, ""},      {"left", TOGGLE, ""},
        {"set", TOGGLE, "0"},     {"set", TOGGLE, "0"},      {"set", CHECK, "1"},       {"set", TIME, "2.5"},
        {"set", TIME, "+0.0505"}, {"set", TIME, "1e9"},      {"set", TIME, "-3"},       {"set", TIME, "abc"},
        {"set", TIME, ""},        {"set", NUMBER, "25"},     {"set", NUMBER, "3.5"},    {"set", NUMBER, "4"},
        {"set", LIST, "2"},       {"set", LIST, "0"},        {"set", LIST, "3"},        {"set", LIST, "x"},
        {"set", SLOT, "3"},       {"set", BUTTON, "1"},      {"set", LAMP, "1"},        {"set", TOGGLE, "2"},
        {"click", TIMER, ""},     {"click", 99, ""},         {"click", BOX_BUTTON, ""}, {"click", SELF_OFF, ""},
        {"click", SELF_OFF, ""},  {"mode", TOGGLE, "0"},     {"click", TOGGLE, ""},     {"set", TOGGLE, "1"},
        {"mode", TOGGLE, "1"},    {"click", TOGGLE, ""},     {"mode", LIST, "0"},       {"set", LIST, "1"},
        {"menu", 0, "rec_menu"},  {"menu", 0, "nothing"},    {"close", 0, ""},          {"tick", 0, ""},
        {"closepanel", 99, ""},   {"batch", 0, ""},
    };
    // Builds one transcript per back end. Each step's line carries its return code and is followed
    // by the events it caused; the final values of five controls come last.
    auto run = [&](std::unique_ptr<uir::Backend> backend) {
        start(std::move(backend));
        // With the manual timer, both back ends see the same ticks, those from the script and from
        // the popup hook.
        uir::automation().manualTimer = true;
        // Logs the box's title and text, queues a tick while the box is open, and answers 1.
        uir::automation().onPopup = [](uir::PopupKind, const std::string &title, const std::string &text) {
            g_log.push_back("popup " + title + " " + text);
            uir::hand::tick();
            return 1;
        };
        Log out;
        for (const Step &s : script) {
            const std::string op = s.op;
            int rc = 0;
            // A "mode" step passes its value text through atoi, so "0" makes the control an
            // indicator and "1" makes it hot again.
            if (op == "click")
                rc = uir::hand::click(panel, s.control);
            else if (op == "left")
                rc = uir::hand::leftClick(panel, s.control);
            else if (op == "set")
                rc = uir::hand::setValue(panel, s.control, s.value);
            else if (op == "mode")
                rc = SetCtrlAttribute(panel, s.control, ATTR_CTRL_MODE, std::atoi(s.value));
            else if (op == "menu")
                rc = uir::hand::chooseMenu(s.value);
            else if (op == "close")
                rc = uir::hand::closePanel(panel);
            else if (op == "closepanel")
                rc = uir::hand::closePanel(s.control);
            else if (op == "tick")
                rc = uir::hand::tick();
            else if (op == "batch") {
                // Several actions queued before anything is handled.
                uir::hand::click(panel, TOGGLE);
                // The batch's own return codes are not kept, so its step line shows rc=0.
                uir::hand::setValue(panel, TIME, "4");
                uir::hand::tick();
                uir::hand::click(panel, BUTTON);
            }
            // Logged after the action but before draining, so each step's events follow its "> "
            // line.
            g_log.push_back(std::string("> ") + s.op + " " + std::to_string(s.control) + " " + s.value +
                            " rc=" + std::to_string(rc));
            ProcessSystemEvents();
            out.insert(out.end(), g_log.begin(), g_log.end());
            g_log.clear();
        }
        for (int id : {TOGGLE, CHECK, TIME, NUMBER, LIST})
            out.push_back(std::to_string(id) + valueText(panel, id));
        return out;
    };
    // start() resets the run-time, so the second run starts from the same state as the first.
    const Log memory = run(uir::makeMemoryBackend());
    const Log qt = run(uir::makeAutomatedQtBackend());
    EXPECT_EQ(qt, memory);
    // Points at the first differing index, which the whole-vector comparison above does not name.
    for (size_t i = 0; i < std::min(qt.size(), memory.size()); ++i)
        if (qt[i] != memory[i]) {
            ADD_FAILURE() << "first difference at " << i << ": qt " << qt[i] << ", memory " << memory[i];
            break;
        }
    // Both did the work (not two empty transcripts).
    EXPECT_NE(std::find(qt.begin(), qt.end(), "5 commit=0.051"), qt.end());
    EXPECT_NE(std::find(qt.begin(), qt.end(), "deferred"), qt.end());
}

// A deferred call runs once the posting callback has returned.
TEST_F(QtBackendTest, DeferredCallAfterTheCallback)
{
    // Answers at once without queuing anything.
    uir::automation().onPopup = [](uir::PopupKind, const std::string &, const std::string &) {
        g_log.push_back("popup");
        return 0;
    };
    // A real mouse click runs boxButton, which posts the deferred call and then opens the box.
    QTest::mouseClick(widget(BOX_BUTTON), Qt::LeftButton);
    EXPECT_EQ(take(), (Log{"popup", "deferred", "box returned"}));
}

// The loop: the scenario runner's actions one at a time until it has no
// more; QuitUserInterface from a timer tick ends it with its code.
TEST_F(QtBackendTest, EventLoopUnderAutomationAndTimer)
{
    // First phase: nextAction queues one action per call and returns false on the fourth call,
    // which ends the loop with 0.
    uir::automation().manualTimer = true;
    int step = 0;
    uir::automation().nextAction = [&] {
        switch (step++) {
        case 0: uir::hand::click(panel, BUTTON); return true;
        case 1: uir::hand::setValue(panel, TIME, "3"); return true;
        case 2: uir::hand::tick(); return true;
        default: return false;
        }
    };
    EXPECT_EQ(RunUserInterface(), 0);
    // The set on TIME logs only a commit, with no left click before it.
    EXPECT_EQ(take(), (Log{"2 left", "2 commit", "5 commit=3", "timer tick"}));

    uir::automation().nextAction = nullptr;
    uir::automation().manualTimer = false;
    g_quitOnTick = true;
    // Second phase: with no nextAction and the real timer running, the loop waits until recTimer
    // quits it with 7.
    EXPECT_EQ(RunUserInterface(), 7);
    ASSERT_FALSE(g_log.empty());
    // The first entry is the tick that ended the loop.
    EXPECT_EQ(g_log.front(), "timer tick");
}

// The menu bar's items call their callbacks.
TEST_F(QtBackendTest, MenuItemCallsItsCallback)
{
    auto *main = qobject_cast<QMainWindow *>(uir::qtPanelWindow(panel));
    ASSERT_NE(main, nullptr);
    QAction *item = nullptr;
    // Searches every menu by the item's text, so the test does not depend on its position.
    for (QAction *menu : main->menuBar()->actions())
        for (QAction *a : menu->menu()->actions())
            if (a->text() == "&Действие")
                item = a;
    ASSERT_NE(item, nullptr);
    // Triggering the action calls recMenu, which logs the item id the run-time passes.
    item->trigger();
    EXPECT_EQ(take(), Log{"menu 3"});
}

// Discarding a panel takes its windows and its children's with it.
TEST_F(QtBackendTest, DiscardPanelDestroysItsWindows)
{
    // The child is shown so that it also has a window to be destroyed.
    DisplayPanel(child);
    // QPointer turns null once its widget is deleted, which is what the last two checks read.
    QPointer<QWidget> main = uir::qtPanelWindow(panel);
    QPointer<QWidget> childWindow = uir::qtPanelWindow(child);
    ASSERT_TRUE(main && childWindow);
    // The lookups return null as soon as the panel is discarded.
    EXPECT_EQ(DiscardPanel(panel), 0);
    EXPECT_EQ(uir::qtPanelWindow(panel), nullptr);
    EXPECT_EQ(uir::qtPanelWindow(child), nullptr);
    EXPECT_EQ(uir::qtControlWidget(panel, BUTTON), nullptr);
    // The windows' deletion is deferred, so posted DeferredDelete events are flushed before the
    // QPointers are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(main.isNull());
    EXPECT_TRUE(childWindow.isNull());
}

// ProcessDrawEvents paints and nothing else: queued clicks and deferred
// calls wait for ProcessSystemEvents.
TEST_F(QtBackendTest, DrawingRunsNoCallbacks)
{
    // The click is queued and the deferred call posted. ProcessDrawEvents leaves both waiting, and
    // take() then runs them in queue order.
    ASSERT_EQ(uir::hand::click(panel, BUTTON), 0);
    PostDeferredCall(deferred, nullptr);
    ProcessDrawEvents();
    EXPECT_EQ(g_log, Log{});
    EXPECT_EQ(take(), (Log{"2 left", "2 commit", "deferred"}));
}

// A hidden panel keeps its window and its values; a child panel's window
// belongs to its parent's.
TEST_F(QtBackendTest, HidePanelKeepsTheWindow)
{
    DisplayPanel(child);
    QWidget *childWindow = uir::qtPanelWindow(child);
    // The child's window is a child widget of the main panel's window.
    EXPECT_EQ(childWindow->parentWidget(), uir::qtPanelWindow(panel));
    HidePanel(child);
    EXPECT_FALSE(childWindow->isVisible());
    // A row inserted while the panel is hidden is there when the same window is shown again.
    InsertListItem(child, 3, -1, "a", 1);
    DisplayPanel(child);
    EXPECT_EQ(uir::qtPanelWindow(child), childWindow);
    EXPECT_TRUE(childWindow->isVisible());
    EXPECT_EQ(qobject_cast<QListWidget *>(uir::qtControlWidget(child, 3))->count(), 1);
}

// The mouse cursor: busy, help, normal; the override stack stays balanced.
TEST_F(QtBackendTest, MouseCursor)
{
    struct Case {
        int code;
        int shape; // -1: no override cursor
    };
    // Two default calls in a row leave no override cursor. Setting the help cursor after them,
    // then default again, shows the stack stays balanced.
    const std::vector<Case> cases = {
        {VAL_HOUR_GLASS_CURSOR, Qt::WaitCursor}, {VAL_CHECK_CURSOR, Qt::WhatsThisCursor},
        {VAL_DEFAULT_CURSOR, -1},                {VAL_DEFAULT_CURSOR, -1},
        {VAL_CHECK_CURSOR, Qt::WhatsThisCursor}, {VAL_DEFAULT_CURSOR, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        SetMouseCursor(c.code);
        // overrideCursor() is null when nothing is pushed; the table writes that as -1.
        const QCursor *cursor = QApplication::overrideCursor();
        EXPECT_EQ(cursor ? int(cursor->shape()) : -1, c.shape);
    }
}

// The program's own main panel: every control has a name a screen reader can
// say, and in a window as small as a 1024×600 screen (or 1920×1080 at scale
// 2) gives it, every control can be scrolled into view.
TEST(ProgramPanel, NamedAndReachableInASmallWindow)
{
    // The program's callback names are registered and routed to the logging callbacks before its
    // own resource is loaded.
    uir::resetForTests();
    for (const char *n : {"clouse_main", "reset_main", "test", "zap", "zap2", "zap4", "o_u", "o_u_1", "teimer", "W1",
                          "SI_ok", "SelList", "ClosePanelCallback"})
        RegisterCtrlCallback(n, rec);
    for (const char *n : {"MnuProgExit", "W_Selekt", "W_HELP1", "W_HELP2", "W_HELP3"})
        RegisterMenuCallback(n, recMenu);
    RegisterPanelCallback("CloseCallback", recPanel);
    uir::setBackend(uir::makeAutomatedQtBackend());
    ASSERT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 1);
    const int main = LoadPanel(0, TMV72_PROGRAM_PANELS, MAIN_PANEL);
    ASSERT_GT(main, 0);
    DisplayPanel(main);
    auto *window = qobject_cast<QMainWindow *>(uir::qtPanelWindow(main));
    auto *scroll = window->findChild<QScrollArea *>();
    ASSERT_NE(scroll, nullptr);

    int named = 0;
    for (const uir::ControlDef &d : uir::findPanel(main)->def->controls) {
        // Decorations and timers are not checked for an accessible name.
        if (d.kind == uir::ControlKind::Decoration || d.kind == uir::ControlKind::Timer)
            continue;
        QWidget *w = uir::qtControlWidget(main, d.id);
        ASSERT_NE(w, nullptr) << d.id;
        EXPECT_FALSE(w->accessibleName().isEmpty()) << d.id;
        named += !w->accessibleName().isEmpty();
    }
    // At least 44 named controls, so the loop cannot pass over an empty panel.
    EXPECT_GE(named, 44);

    // Tab goes across a channel's row, down the rows, then on to the buttons.
    std::vector<QWidget *> expected;
    // Expected Tab order: for each of the 10 channels, its select control, then its time.
    for (int n = 0; n < 10; ++n) {
        expected.push_back(uir::qtControlWidget(main, chanSelectCtrl[n]));
        expected.push_back(uir::qtControlWidget(main, chanTimeCtrl[n]));
    }
    std::vector<QWidget *> operable; // the controls Tab stops at
    for (const uir::ControlDef &d : uir::findPanel(main)->def->controls)
        if (QWidget *w = uir::qtControlWidget(main, d.id); w && (w->focusPolicy() & Qt::TabFocus))
            operable.push_back(w);
    std::vector<QWidget *> chain;
    QWidget *w = expected.front();
    // Walks the focus chain from the first channel's select control, collecting each Tab stop
    // once. The 1000 limit ends the walk if the chain never reaches some stops.
    for (int i = 0; i < 1000 && chain.size() < operable.size(); ++i, w = w->nextInFocusChain())
        if (std::find(operable.begin(), operable.end(), w) != operable.end() &&
            std::find(chain.begin(), chain.end(), w) == chain.end())
            chain.push_back(w);
    ASSERT_EQ(chain.size(), operable.size()) << "every control on the way";
    // The first 20 stops must be the channel rows in order.
    EXPECT_EQ(std::vector<QWidget *>(chain.begin(), chain.begin() + long(expected.size())), expected);
    EXPECT_TRUE(qobject_cast<QAbstractButton *>(chain.back())) << "the buttons come last";

    for (const QSize size : {QSize(1024, 600 - 40), QSize(960, 540 - 40)}) {
        SCOPED_TRACE(size.width());
        window->resize(size);
        // Lets the resize and the layout take effect before anything is measured.
        QApplication::processEvents();
        EXPECT_EQ(window->size(), size) << "the window takes the size it is given";
        for (const uir::ControlDef &d : uir::findPanel(main)->def->controls) {
            QWidget *w = uir::qtControlWidget(main, d.id);
            if (!w || d.kind == uir::ControlKind::Decoration)
                continue;
            // After scrolling to the control, its whole rectangle, mapped into viewport
            // coordinates, must lie inside the viewport.
            scroll->ensureWidgetVisible(w);
            const QRect inView(w->mapTo(scroll->viewport(), QPoint(0, 0)), w->size());
            EXPECT_TRUE(scroll->viewport()->rect().contains(inView))
                << d.id << " at " << inView.x() << "," << inView.y() << " " << inView.width() << "x" << inView.height()
                << " in " << scroll->viewport()->width() << "x" << scroll->viewport()->height();
        }
    }
    // Reset so later tests start without this panel.
    uir::resetForTests();
}

// The desktop's font as the panel's Russian texts are drawn in: a family
// that writes Cyrillic, not an alias such as "Sans Serif" that Qt's font list
// holds for Latin text only (each of the panel's fonts went looking for some
// font that writes Russian).
TEST(DesktopFont, ARealFamilyThatWritesRussian)
{
    uir::resetForTests();
    uir::setBackend(uir::makeAutomatedQtBackend());
    ASSERT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 1);
    // The application font after the run-time has started the Qt back end.
    const QString family = QApplication::font().family();
    // The family must be among those Qt lists for the Cyrillic writing system.
    EXPECT_TRUE(QFontDatabase::families(QFontDatabase::Cyrillic).contains(family)) << family.toStdString();
    uir::resetForTests();
}

} // namespace

int main(int argc, char **argv)
{
    // Uses the offscreen platform unless the caller chose one. It is set before any test creates
    // the application.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
