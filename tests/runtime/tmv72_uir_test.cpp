// The program's own resource file against tmv72.h: every ID the program
// addresses exists with the kind, value type, default and callback it needs.
#include "fixture.h"

#include "platform/rktmv72.h"
#include "tmv72/tmv72.h"

#include <cmath>
#include <cstdio>
#include <iterator>
#include <regex>
#include <set>

namespace rtest {
namespace {

using uir::ControlKind;
using uir::ValueType;

// Control callback names the resource file attaches to controls. SetUp registers each of them
// before any panel is loaded. Several are shared, e.g. W1 is used by most indicators on the main
// panel.
const char *kCtrlCallbacks[] = {"clouse_main", "reset_main", "test",   "zap",
                                "zap2",        "zap4",       "o_u",    "o_u_1",
                                "teimer",      "W1",         "SI_ok",  "SelList",
                                "ClosePanelCallback"};
// Menu item callbacks of the main menu bar. PanelsMenuBarAndTimer chooses each of them once and
// counts five dispatches, one per entry here.
const char *kMenuCallbacks[] = {"MnuProgExit", "W_Selekt", "W_HELP1", "W_HELP2", "W_HELP3"};

class Tmv72Uir : public RuntimeTest {
protected:
    // Registration failures and a non-positive panel handle abort the test through ASSERT. A test
    // body therefore only runs with all three panels loaded and every name resolvable.
    void SetUp() override
    {
        RuntimeTest::SetUp();
        for (const char *n : kCtrlCallbacks)
            ASSERT_EQ(RegisterCtrlCallback(n, recordCtrl), 0);
        for (const char *n : kMenuCallbacks)
            ASSERT_EQ(RegisterMenuCallback(n, recordMenu), 0);
        ASSERT_EQ(RegisterPanelCallback("CloseCallback", recordPanel), 0);
        // As the program loads them: main, then its two children.
        mainPanel = LoadPanel(0, "tmv72.uir", MAIN_PANEL);
        ASSERT_GT(mainPanel, 0);
        // The select and about panels are loaded as children of the main panel, using the handle
        // just returned for it.
        selectPanel = LoadPanel(mainPanel, "tmv72.uir", SELECT_PANEL);
        ASSERT_GT(selectPanel, 0);
        aboutPanel = LoadPanel(mainPanel, "tmv72.uir", ABOUT_PANEL);
        ASSERT_GT(aboutPanel, 0);
    }

    // Looks up a control's resource definition by runtime panel handle and control ID. It returns
    // nullptr when the panel has no such control, and callers assert on that before dereferencing.
    const uir::ControlDef *def(int panel, int id)
    {
        uir::ControlState *c = uir::findControl(panel, id);
        return c ? c->def : nullptr;
    }

    // Runtime handles returned by LoadPanel. They differ from the
    // MAIN_PANEL/SELECT_PANEL/ABOUT_PANEL resource constants, which is why tests map one to the
    // other.
    int mainPanel = 0, selectPanel = 0, aboutPanel = 0;
};

// One expected control: the resource panel it lives on, its ID and constant name, kind, value
// type, and callback name. An empty callback means the file attaches none.
struct Expected {
    int panelId;
    int id;
    const char *name;
    ControlKind kind;
    ValueType type;
    const char *callback;
};

std::vector<Expected> expectedControls()
{
    std::vector<Expected> v = {
        {MAIN_PANEL, MAIN_EXIT, "MAIN_EXIT", ControlKind::CommandButton, ValueType::None,
         "clouse_main"},
        {MAIN_PANEL, MAIN_RESET, "MAIN_RESET", ControlKind::CommandButton, ValueType::None,
         "reset_main"},
        {MAIN_PANEL, MAIN_ERROR_LED, "MAIN_ERROR_LED", ControlKind::Led, ValueType::Int, "W1"},
        {MAIN_PANEL, MAIN_TITLE, "MAIN_TITLE", ControlKind::TextMessage, ValueType::String, "W1"},
        {MAIN_PANEL, MAIN_ONLINE_LED, "MAIN_ONLINE_LED", ControlKind::Led, ValueType::Int, "W1"},
        {MAIN_PANEL, MAIN_BOARD, "MAIN_BOARD", ControlKind::Numeric, ValueType::Int, "W1"},
        {MAIN_PANEL, MAIN_SLOT, "MAIN_SLOT", ControlKind::Numeric, ValueType::Int, "W1"},
        {MAIN_PANEL, MAIN_MAINFRAME, "MAIN_MAINFRAME", ControlKind::Numeric, ValueType::Int,
         "W1"},
        {MAIN_PANEL, MAIN_SELFTEST, "MAIN_SELFTEST", ControlKind::ToggleButton, ValueType::Int,
         "test"},
        {MAIN_PANEL, MAIN_START, "MAIN_START", ControlKind::CommandButton, ValueType::None, "zap"},
        {MAIN_PANEL, MAIN_GROUP_CMD, "MAIN_GROUP_CMD", ControlKind::CommandButton,
         ValueType::None, "zap2"},
        {MAIN_PANEL, MAIN_MANUAL_ON, "MAIN_MANUAL_ON", ControlKind::CommandButton,
         ValueType::None, "zap4"},
        {MAIN_PANEL, MAIN_MANUAL_OFF, "MAIN_MANUAL_OFF", ControlKind::CommandButton,
         ValueType::None, "zap4"},
        {MAIN_PANEL, MAIN_GROUP_TIME, "MAIN_GROUP_TIME", ControlKind::Numeric, ValueType::Float,
         "W1"},
        {MAIN_PANEL, MAIN_SELECT_ALL, "MAIN_SELECT_ALL", ControlKind::ToggleButton,
         ValueType::Int, "o_u"},
        {MAIN_PANEL, MAIN_TIMER, "MAIN_TIMER", ControlKind::Timer, ValueType::None, "teimer"},
        {SELECT_PANEL, SELECT_CONNECT, "SELECT_CONNECT", ControlKind::CommandButton,
         ValueType::None, "SI_ok"},
        {SELECT_PANEL, SELECT_LIST, "SELECT_LIST", ControlKind::ListBox, ValueType::Int,
         "SelList"},
        {SELECT_PANEL, SELECT_CLOSE, "SELECT_CLOSE", ControlKind::CommandButton, ValueType::None,
         "ClosePanelCallback"},
        {SELECT_PANEL, SELECT_HINT, "SELECT_HINT", ControlKind::TextMessage, ValueType::String,
         ""},
        {ABOUT_PANEL, ABOUT_CLOSE, "ABOUT_CLOSE", ControlKind::CommandButton, ValueType::None,
         "ClosePanelCallback"},
        {ABOUT_PANEL, ABOUT_VERSION, "ABOUT_VERSION", ControlKind::String, ValueType::String, ""},
        {ABOUT_PANEL, ABOUT_DRIVER_REV, "ABOUT_DRIVER_REV", ControlKind::String,
         ValueType::String, ""},
        {ABOUT_PANEL, ABOUT_TITLE, "ABOUT_TITLE", ControlKind::TextMessage, ValueType::String,
         ""},
    };
    // Static, so the c_str() pointers stored in the returned Expected rows stay valid after the
    // function returns. The reserve of 40 is ten channels times four generated names.
    static std::vector<std::string> names;
    names.reserve(40);
    // The channel number labels have their own IDs per channel. The select, time and state IDs
    // come from the chanSelectCtrl, chanTimeCtrl and chanStateCtrl arrays.
    const int chanNumber[10] = {MAIN_CHAN_1, MAIN_CHAN_2, MAIN_CHAN_3, MAIN_CHAN_4,
                                MAIN_CHAN_5, MAIN_CHAN_6, MAIN_CHAN_7, MAIN_CHAN_8,
                                MAIN_CHAN_9, MAIN_CHAN_10};
    for (int n = 1; n <= 10; ++n) {
        // Builds names like MAIN_TIME_3 for channel n and returns a pointer into the stored
        // string, not into a temporary.
        auto name = [&](const char *what) {
            names.push_back(std::string("MAIN_") + what + "_" + std::to_string(n));
            return names.back().c_str();
        };
        v.push_back({MAIN_PANEL, chanSelectCtrl[n - 1], name("SELECT"), ControlKind::ToggleButton,
                     ValueType::Int, "o_u_1"});
        v.push_back({MAIN_PANEL, chanTimeCtrl[n - 1], name("TIME"), ControlKind::Numeric,
                     ValueType::Float, "W1"});
        v.push_back({MAIN_PANEL, chanStateCtrl[n - 1], name("STATE"), ControlKind::Led,
                     ValueType::Int, "W1"});
        v.push_back({MAIN_PANEL, chanNumber[n - 1], name("CHAN"), ControlKind::TextMessage,
                     ValueType::String, "W1"});
    }
    return v;
}

TEST_F(Tmv72Uir, EveryControlOfTheProgramHasItsKindTypeNameAndCallback)
{
    // Translates each row's resource panel constant into the handle SetUp obtained. at() throws if
    // a row names a panel that was never loaded.
    const std::map<int, int> handleOf = {
        {MAIN_PANEL, mainPanel}, {SELECT_PANEL, selectPanel}, {ABOUT_PANEL, aboutPanel}};
    for (const Expected &e : expectedControls()) {
        // Every failure below is tagged with the control's constant name, so a report points at
        // the offending row of the table.
        SCOPED_TRACE(e.name);
        int panel = handleOf.at(e.panelId);
        const uir::ControlDef *d = def(panel, e.id);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->name, e.name);
        EXPECT_EQ(d->kind, e.kind);
        EXPECT_EQ(d->type, e.type);
        EXPECT_EQ(d->callback, e.callback);

        // The value calls the program makes on it succeed.
        int i = 0;
        float f = 0;
        char s[300];
        switch (e.type) {
        case ValueType::Int:
            // List boxes are declared Int but are left out of the get/set round trip; only their
            // definition fields above are checked.
            if (e.kind != ControlKind::ListBox) {
                EXPECT_EQ(GetCtrlValInt(panel, e.id, &i), 0);
                // Every non-list Int control loads at 0, so LEDs start off and toggles start
                // unpressed.
                EXPECT_EQ(i, 0);
                EXPECT_EQ(SetCtrlValInt(panel, e.id, 1), 0);
            }
            break;
        case ValueType::Float:
            EXPECT_EQ(GetCtrlValFloat(panel, e.id, &f), 0);
            // Every Float control in the table is a time. Each loads at 0.05, shows three
            // decimals, and accepts values from 0.001 to 100.
            EXPECT_EQ(f, 0.05f);
            EXPECT_EQ(d->format, "%.3f");
            EXPECT_DOUBLE_EQ(d->minimum, 0.001);
            EXPECT_DOUBLE_EQ(d->maximum, 100);
            // Setting 1000, above the maximum, must succeed and read back as 100. Out-of-range
            // values are clamped to the range, not refused.
            EXPECT_EQ(SetCtrlValDouble(panel, e.id, 1000.0), 0);
            EXPECT_EQ(GetCtrlValFloat(panel, e.id, &f), 0);
            EXPECT_EQ(f, 100.0f);
            break;
        case ValueType::String:
            EXPECT_EQ(GetCtrlValString(panel, e.id, s, sizeof s), 0);
            break;
        // Command buttons and timers carry no value, so reading one as Int must return
        // UIE_WRONG_TYPE rather than 0.
        case ValueType::None: EXPECT_EQ(GetCtrlValInt(panel, e.id, &i), UIE_WRONG_TYPE); break;
        }
    }
}

// IDs 2 through 83 must all exist on the main panel. The file's ID range is contiguous, with no
// gaps left by deleted controls.
TEST_F(Tmv72Uir, MainPanelHoldsEveryIdFrom2To83)
{
    uir::Panel *p = uir::findPanel(mainPanel);
    for (int id = 2; id <= 83; ++id)
        EXPECT_TRUE(p->controls.count(id)) << id;
    // The position displays are indicators, the rest of the program's
    // controls the operator can work.
    for (int id : {MAIN_BOARD, MAIN_SLOT, MAIN_MAINFRAME}) {
        int mode = -1;
        EXPECT_EQ(GetCtrlAttribute(mainPanel, id, ATTR_CTRL_MODE, &mode), 0);
        EXPECT_EQ(mode, VAL_INDICATOR) << id;
    }
    for (int id : {MAIN_SELFTEST, MAIN_SELECT_ALL, MAIN_GROUP_TIME, chanTimeCtrl[0],
                   chanSelectCtrl[9]}) {
        int mode = -1;
        EXPECT_EQ(GetCtrlAttribute(mainPanel, id, ATTR_CTRL_MODE, &mode), 0);
        EXPECT_EQ(mode, VAL_HOT) << id;
    }
    // The channel number labels read "1".."10" in channel order.
    const int chanNumber[10] = {50, 48, 46, 45, 44, 43, 42, 41, 40, 39};
    for (int n = 1; n <= 10; ++n) {
        char s[8];
        EXPECT_EQ(GetCtrlValString(mainPanel, chanNumber[n - 1], s, sizeof s), 0);
        EXPECT_EQ(std::string(s), std::to_string(n));
    }
}

TEST_F(Tmv72Uir, PanelsMenuBarAndTimer)
{
    const uir::PanelDef *m = uir::findPanel(mainPanel)->def;
    EXPECT_EQ(m->title, "Приборная панель ТМВ72-10");
    // Only the main panel has a panel callback. The two child panels are closed through their
    // close controls instead.
    EXPECT_EQ(m->callback, "CloseCallback");
    EXPECT_EQ(uir::findPanel(selectPanel)->def->title, "Выбор модуля ТМВ72-10");
    EXPECT_EQ(uir::findPanel(selectPanel)->def->callback, "");
    EXPECT_EQ(uir::findPanel(aboutPanel)->def->title, "О программе");
    EXPECT_EQ(uir::findPanel(aboutPanel)->def->callback, "");

    // Items without a callback are keyed as "opens " plus the window they open. For example, the
    // journal item becomes "opens journal". A repeated key would overwrite and then show up as a
    // missing entry.
    std::map<std::string, std::string> items; // callback or window -> "menu/item"
    for (const uir::MenuDef &menu : m->menus)
        for (const uir::MenuItemDef &item : menu.items)
            items[item.callback.empty() ? "opens " + item.opens : item.callback] =
                menu.title + "/" + item.text;
    EXPECT_EQ(items, (std::map<std::string, std::string>{
                         {"MnuProgExit", "Файл/Выход"},
                         {"W_Selekt", "Модуль/Выбор модуля…"},
                         {"opens journal", "Модуль/Журнал…"},
                         {"W_HELP1", "Справка/Содержание"},
                         {"W_HELP3", "Справка/Что это?"},
                         {"W_HELP2", "Справка/О программе"},
                     }));
    std::map<std::string, std::string> keys; // callback -> shortcut
    for (const uir::MenuDef &menu : m->menus) {
        // Every top-level menu must have a mnemonic, whatever its items.
        EXPECT_FALSE(menu.mnemonic.empty()) << menu.title;
        for (const uir::MenuItemDef &item : menu.items)
            if (!item.shortcut.empty())
                keys[item.callback] = item.shortcut;
    }
    EXPECT_EQ(keys["MnuProgExit"], "Ctrl+Q");
    EXPECT_EQ(keys["W_HELP1"], "F1");
    EXPECT_EQ(keys["W_HELP3"], "Shift+F1");
    EXPECT_EQ(keys.count("W_HELP2"), 0u);

    // The close box and Esc of the secondary windows work their close buttons.
    EXPECT_EQ(m->closeControl, 0);
    EXPECT_EQ(uir::findPanel(selectPanel)->def->closeControl, SELECT_CLOSE);
    EXPECT_EQ(uir::findPanel(aboutPanel)->def->closeControl, ABOUT_CLOSE);

    EXPECT_EQ(m->menuBarId, MAIN_MENUBAR);
    // The main timer ticks every 0.25 seconds.
    EXPECT_DOUBLE_EQ(m->control(MAIN_TIMER)->interval, 0.25);

    // Each menu item reaches its callback.
    for (const char *cb : kMenuCallbacks)
        EXPECT_EQ(uir::hand::chooseMenu(cb), 0) << cb;
    // chooseMenu only issues the choices. The recorded callbacks are counted after
    // ProcessSystemEvents runs, expecting five entries, one per kMenuCallbacks name.
    ProcessSystemEvents();
    EXPECT_EQ(events.size(), 5u);
}

// The panel offers what the module is: a row of select, time and state
// controls for each of its channels, and times whose range and default are
// the module's (platform/rktmv72.h), so the operator can neither enter a time
// the driver refuses nor start from another default than the module's.
TEST_F(Tmv72Uir, ChannelRowsAndTimesAreTheModules)
{
    // The channel ID arrays in tmv72.h must be exactly as long as the module's channel count.
    EXPECT_EQ(std::size(chanSelectCtrl), std::size_t{RKTMV72_CHANNELS});
    EXPECT_EQ(std::size(chanTimeCtrl), std::size_t{RKTMV72_CHANNELS});
    EXPECT_EQ(std::size(chanStateCtrl), std::size_t{RKTMV72_CHANNELS});
    struct Row {
        const char *what;
        std::regex name;
        int count = 0;
    };
    Row rows[] = {{"select", std::regex("MAIN_SELECT_[0-9]+")},
                  {"time", std::regex("MAIN_TIME_[0-9]+")},
                  {"state", std::regex("MAIN_STATE_[0-9]+")}};
    for (const uir::ControlDef &c : uir::findPanel(mainPanel)->def->controls)
        for (Row &r : rows)
            r.count += std::regex_match(c.name, r.name) ? 1 : 0;
    for (const Row &r : rows)
        EXPECT_EQ(r.count, RKTMV72_CHANNELS) << r.what << " controls in the file";

    std::vector<int> times(std::begin(chanTimeCtrl), std::end(chanTimeCtrl));
    // The group time shares the channel times' range and default, so it is checked alongside them.
    times.push_back(MAIN_GROUP_TIME);
    for (int id : times) {
        const uir::ControlDef *d = def(mainPanel, id);
        ASSERT_NE(d, nullptr) << id;
        SCOPED_TRACE(d->name);
        EXPECT_EQ(d->type, ValueType::Float);
        EXPECT_TRUE(d->hasRange);
        EXPECT_DOUBLE_EQ(d->minimum, RKTMV72_TIME_MIN);
        EXPECT_DOUBLE_EQ(d->maximum, RKTMV72_TIME_MAX);
        EXPECT_DOUBLE_EQ(d->defaultFloat, RKTMV72_DEFAULT_TIME);
        double value = 0;
        EXPECT_EQ(GetCtrlValDouble(mainPanel, id, &value), 0);
        // The value is read back as double from a float control, so it is compared within 1e-7
        // rather than exactly.
        EXPECT_NEAR(value, RKTMV72_DEFAULT_TIME, 1e-7) << "the loaded panel starts at the default";
    }
}

// A screen reader tells the channel controls apart: each is named by its
// channel in the file.
TEST_F(Tmv72Uir, ChannelControlsAreNamedByTheirChannel)
{
    for (int n = 1; n <= 10; ++n) {
        // The trailing comma keeps the prefix exact. Without it, "Канал 1" would also be a prefix
        // of channel 10's names.
        const std::string channel = "Канал " + std::to_string(n) + ",";
        for (int id : {chanSelectCtrl[n - 1], chanTimeCtrl[n - 1], chanStateCtrl[n - 1]}) {
            const std::string &name = def(mainPanel, id)->accessibleName;
            // rfind with start position 0 only finds a match at index 0, which makes this a
            // starts-with test.
            EXPECT_EQ(name.rfind(channel, 0), 0u) << id << ": " << name;
        }
    }
}

// The selection list's heading lines up with its rows.
TEST_F(Tmv72Uir, ListHeadingEndsWhereTheRowColumnsEnd)
{
    // Returns the index just past each run of non-space characters. For "  ab  c" it returns {4,
    // 7}.
    auto columnEnds = [](const std::u32string &s) {
        std::vector<size_t> ends;
        for (size_t i = 0; i < s.size(); ++i)
            if (s[i] != U' ' && (i + 1 == s.size() || s[i + 1] == U' '))
                ends.push_back(i + 1);
        return ends;
    };
    auto u32 = [](const std::string &s) {
        std::u32string out;
        for (size_t i = 0; i < s.size();) {
            unsigned char ch = s[i];
            // The UTF-8 lead byte gives the sequence length: below 0x80 one byte, below 0xE0 two,
            // below 0xF0 three, otherwise four. Each character then counts as one column, so a
            // Cyrillic heading lines up by characters, not bytes.
            int len = ch < 0x80 ? 1 : ch < 0xE0 ? 2 : ch < 0xF0 ? 3 : 4;
            out.push_back(ch); // the code point itself does not matter here
            i += len;
        }
        return out;
    };
    char row[128];
    // This formats a sample list row. Width 8 puts the first 0 at column 8, and each %13i field
    // ends 13 further, at 21, 34 and 47. "108" in %11X ends at 58, so the heading's words must end
    // at 8, 21, 34, 47 and 58.
    std::snprintf(row, sizeof row, "%8i%13i%13i%13i%11X", 0, 0, 12, 24, 0x108);
    std::string heading = def(selectPanel, SELECT_LIST)->label;
    EXPECT_EQ(columnEnds(u32(heading)), columnEnds(u32(row))) << heading;
}

TEST_F(Tmv72Uir, LayoutFitsTheScreenWithoutOverlaps)
{
    for (uir::Panel *p : uir::panels()) {
        SCOPED_TRACE(p->def->title);
        EXPECT_LE(p->def->width, 1366);
        // 80 pixels of the 768-pixel height are left for the title bar, menu bar and task bar, so
        // panels may be at most 688 tall.
        EXPECT_LE(p->def->height, 768 - 80); // title bar, menu bar, task bar
        std::vector<const uir::ControlDef *> solid;
        // Decorations and timers are skipped because they may sit under or among other controls.
        for (const uir::ControlDef &c : p->def->controls)
            if (c.kind != ControlKind::Decoration && c.kind != ControlKind::Timer)
                solid.push_back(&c);
        for (size_t i = 0; i < solid.size(); ++i)
            for (size_t j = i + 1; j < solid.size(); ++j) {
                const uir::ControlDef &a = *solid[i], &b = *solid[j];
                // Two rectangles are apart when one lies wholly left of, right of, above or below
                // the other. Shared edges count as apart because the comparisons use <=.
                bool apart = a.x + a.width <= b.x || b.x + b.width <= a.x ||
                             a.y + a.height <= b.y || b.y + b.height <= a.y;
                EXPECT_TRUE(apart) << a.id << " overlaps " << b.id;
            }
    }
}

// Values set before DefaultPanel must return to the file's defaults. Attributes and list contents
// are expected to stay as they were.
TEST_F(Tmv72Uir, DefaultPanelBringsBackTheProgramsDefaults)
{
    SetCtrlValInt(mainPanel, MAIN_ERROR_LED, 1);
    // 65535 is a nonzero state value that the reset must bring back to 0.
    SetCtrlValInt(mainPanel, chanStateCtrl[0], 65535);
    SetCtrlValDouble(mainPanel, chanTimeCtrl[9], 7.5);
    SetCtrlAttribute(mainPanel, MAIN_SELFTEST, ATTR_CTRL_MODE, VAL_INDICATOR);
    InsertListItem(selectPanel, SELECT_LIST, -1, "row", 4);
    SetCtrlValString(aboutPanel, ABOUT_VERSION, "1.04");

    for (int p : {mainPanel, selectPanel, aboutPanel})
        ASSERT_EQ(DefaultPanel(p), 0);

    int v = -1, mode = -1, count = 0;
    float f = 0;
    char s[16];
    GetCtrlValInt(mainPanel, MAIN_ERROR_LED, &v);
    EXPECT_EQ(v, 0);
    GetCtrlValInt(mainPanel, chanStateCtrl[0], &v);
    EXPECT_EQ(v, 0);
    GetCtrlValFloat(mainPanel, chanTimeCtrl[9], &f);
    // Channel 10's time returns from 7.5 to its 0.05 default.
    EXPECT_EQ(f, 0.05f);
    GetCtrlAttribute(mainPanel, MAIN_SELFTEST, ATTR_CTRL_MODE, &mode);
    EXPECT_EQ(mode, VAL_INDICATOR) << "the self-test's hold on its button survives";
    GetNumListItems(selectPanel, SELECT_LIST, &count);
    // The row inserted before the reset is still in the list after DefaultPanel.
    EXPECT_EQ(count, 1);
    GetCtrlValString(aboutPanel, ABOUT_VERSION, s, sizeof s);
    // The about panel's version string resets to empty.
    EXPECT_STREQ(s, "");
}

} // namespace
} // namespace rtest
