// A clean run-time for each test, recording stand-in callbacks and a small
// resource file with one control of every kind.
#pragma once

#include "platform/userint.h"
#include "runtime/operator_action.h"
#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace rtest {

// What the stand-in callbacks saw, in order: "c<control>:<event>" with
// "=<value>" for controls that hold an int, "p:<event>", "m<bar>/<item>@<panel>".
inline std::vector<std::string> events;

// The value is read with GetCtrlValInt while the callback runs. It is appended only when that call
// returns 0, so controls that do not hold an int are recorded without "=".
inline int recordCtrl(int panel, int control, int event, void *, int, int)
{
    std::string e = "c" + std::to_string(control) + ":" + std::to_string(event);
    int v = 0;
    if (GetCtrlValInt(panel, control, &v) == 0)
        e += "=" + std::to_string(v);
    events.push_back(e);
    return 0;
}

// Only the event is recorded, not the panel handle.
inline int recordPanel(int, int event, void *, int, int)
{
    events.push_back("p:" + std::to_string(event));
    return 0;
}

// For example, item 3 of bar 1 on the panel with handle 1 gives "m1/3@1".
inline void recordMenu(int bar, int item, void *, int panel)
{
    events.push_back("m" + std::to_string(bar) + "/" + std::to_string(item) + "@" +
                     std::to_string(panel));
}

// Control IDs of kTestFile's panel 1.
enum : int {
    // These must match the id entries of panel 1 in kTestFile, where control IDs begin at 2. Panel
    // 2's single LED is not listed.
    kButton = 2,
    kToggle = 3,
    kTime = 4,        // float 0.001..100, default 0.05
    kCount = 5,       // int 0..10, default 3, indicator
    kLed = 6,
    kEdit = 7,        // string, default "abc"
    kLabel = 8,
    kFrame = 9,
    kList = 10,
    kTimer = 11,
    kHotInt = 12,     // int, no range
    kDisplay = 13,    // string indicator
};

inline const char *kTestFile = R"(# every kind of control
panels:
  - id: 1
    name: TEST_PANEL
    title: "Проверка"
    callback: recordPanel
    size: [400, 300]
    menubar:
      id: 1
      menus:
        - {id: 2, title: "Файл", items: [{id: 3, text: "Выход", callback: recordMenu}]}
    controls:
      - {id: 2, kind: command, label: "OK", callback: record, geometry: [0, 0, 50, 20]}
      - {id: 3, kind: toggle, type: int, callback: record, geometry: [0, 20, 50, 20]}
      - {id: 4, kind: numeric, type: float, default: 0.05, min: 0.001, max: 100,
         format: "%.3f", callback: record, geometry: [0, 40, 50, 20]}
      - {id: 5, kind: numeric, type: int, default: 3, min: 0, max: 10, mode: indicator,
         callback: record, geometry: [0, 60, 50, 20]}
      - {id: 6, kind: led, on_color: "#e82a1e", callback: record, geometry: [0, 80, 20, 20]}
      - {id: 7, kind: string, default: "abc", callback: record, geometry: [0, 100, 50, 20]}
      - {id: 8, kind: text, label: "Метка", font: title, align: center, callback: record,
         geometry: [0, 120, 50, 20]}
      - {id: 9, kind: decoration, geometry: [0, 140, 50, 20]}
      - {id: 10, kind: list, label: "Строки", callback: record, geometry: [0, 160, 200, 100]}
      - {id: 11, kind: timer, callback: record, interval: 0.5}
      - {id: 12, kind: numeric, type: int, callback: record, geometry: [100, 0, 50, 20]}
      - {id: 13, kind: string, mode: indicator, geometry: [100, 20, 50, 20]}
  - id: 2
    title: "Дочерняя"
    size: [100, 100]
    controls:
      - {id: 2, kind: led, geometry: [0, 0, 10, 10]}
)";

class RuntimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Everything left by an earlier test is dropped first. The callbacks are registered before
        // any file naming them is loaded, because the loader refuses unknown callback names.
        // InitCVIRTEEx must then return 1.
        uir::resetForTests();
        events.clear();
        ASSERT_EQ(RegisterCtrlCallback("record", recordCtrl), 0);
        ASSERT_EQ(RegisterPanelCallback("recordPanel", recordPanel), 0);
        ASSERT_EQ(RegisterMenuCallback("recordMenu", recordMenu), 0);
        ASSERT_EQ(InitCVIRTEEx(0, nullptr, nullptr), 1);
    }
    // Resets again so that panels loaded here do not reach the next test.
    void TearDown() override { uir::resetForTests(); }

    // Writes a resource file into the test's temporary folder.
    static std::string writeFile(const std::string &text, const std::string &name = "test.uir")
    {
        // A parameterised test's name has the form "Test/Param". The loop below turns each '/'
        // after the temporary folder into '_'. The '/' just after the folder is at index
        // TempDir().size() and is not past that point, so it stays.
        std::string path = ::testing::TempDir() + "/rt_" +
                           ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                           "_" + name;
        for (char &ch : path)
            if (ch == '/' && &ch > path.data() + ::testing::TempDir().size())
                ch = '_';
        // Any earlier file at this path is overwritten. The same test with the same name always
        // gets the same path, which AFileChangedOnDiskIsReadAgain relies on to rewrite the file it
        // loaded.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    int loadTestPanel(int parent = 0, int id = 1)
    {
        // The file is written again on every call, so each load reads the current kTestFile.
        static std::string path;
        path = writeFile(kTestFile, "all_kinds.uir");
        return LoadPanel(parent, path.c_str(), id);
    }
};

} // namespace rtest
