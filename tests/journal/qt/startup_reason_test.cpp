// What the operator is told, on the real panel offscreen: why the panel
// runs in demo mode (the line under the panel and the journal's first
// event), the keys of the commands and menus, the note of a number taken
// at the end of its range, the self-test's result after its reset, and what
// a screen reader is told of the lamps and the self-test.
#include "journal/qt/event_table.h"
#include "journal/qt/journal_window.h"
#include "journal/qt/panel_journal.h"
#include "journal/qt/status_line.h"
#include "journal/words.h"
#include "tests/journal/qt/running_panel.h"
#include "runtime/qt/qt_backend.h"
#include "runtime/runtime.h"
#include "tmv72/tmv72app.h"
#include "visa/visa_control.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QDoubleSpinBox>
#include <QMainWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>

using journalui::EventTable;
using journalui::PanelJournal;

namespace {

// Two modules on one mainframe, logical addresses 24 and 32 in slots 5 and 6; with more than one
// found, the panel waits on its selection window, which is what the last test relies on.
const char kTwoModules[] = R"(interfaces:
  - name: VXI0
    devices:
      - {la: 24, slot: 5, mainframe_la: 0, model_code: 0x108}
      - {la: 32, slot: 6, mainframe_la: 0, model_code: 0x108}
)";

// Not YAML at line 4: a list item inside a mapping.
const char kMalformed[] = "interfaces:\n  - name: VXI0\n    devices: []\n  bad: [\n";

// A file of `text` at a path of about `length` characters.
std::string fileAt(const std::string &text, std::size_t length)
{
    // The counter keeps each file's name distinct within the process: mainframe1.yaml,
    // mainframe2.yaml and so on.
    static int n = 0;
    const std::string name = "/mainframe" + std::to_string(++n) + ".yaml";
    std::string dir = ::testing::TempDir() + "reason_" + std::to_string(getpid());
    // Pads the folder with components of 'd', each at most 90 characters and at least 1 so the
    // loop always advances, until folder plus name reaches `length`. For example, with a
    // 40-character folder, a 16-character name and length 300, it adds 90, 90 and then 62
    // characters (each after a '/'), and the path ends at 301. With length 0 nothing is added.
    while (dir.size() + name.size() < length)
        dir += "/" + std::string(std::clamp<std::size_t>(length - dir.size() - name.size(), 1, 90), 'd');
    // Makes the whole chain of padded folders, and does nothing if they already exist.
    std::filesystem::create_directories(dir);
    const std::string path = dir + name;
    std::ofstream(path) << text;
    return path;
}

// The application on the simulated mainframe of the file `path`
// (running_panel.h); boxes are answered at once.
void runPanel(const std::string &path, const std::function<void(PanelJournal &)> &body)
{
    // No `boxes` vector is passed, so popups are answered at once and their texts are not kept.
    runPanelAt(path, body);
}

void runPanelOn(const char *yaml, const std::function<void(PanelJournal &)> &body)
{
    // Length 0 puts the file directly in the reason_<pid> folder; unlink removes only the file, so
    // the folder stays.
    const std::string path = fileAt(yaml, 0);
    runPanel(path, body);
    unlink(path.c_str());
}

// The main panel's Qt window, or null when that window is not a QMainWindow.
QMainWindow *mainWindow()
{
    return qobject_cast<QMainWindow *>(uir::qtPanelWindow(mainPanel));
}

// Searches every descendant of the main window of type W and returns the first whose accessible
// name matches, or, for a button, whose text matches; null when none does.
template <class W> W *byName(const QString &name)
{
    for (W *w : mainWindow()->findChildren<W *>()) {
        auto *button = qobject_cast<QAbstractButton *>(w);
        if (w->accessibleName() == name || (button && button->text() == name))
            return w;
    }
    return nullptr;
}

TEST(StartupReason, MalformedSimulatorFileIsNamedWithItsLineAndDoesNotWidenThePanel)
{
    // A path of 300 characters or more checks that a long reason in the status line is cut rather
    // than widening the main window.
    const std::string path = fileAt(kMalformed, 300);
    ASSERT_GE(path.size(), 300u);
    runPanel(path, [&](PanelJournal &pj) {
        pj.openWindow();
        EventTable *table = pj.window()->table();
        table->catchUp();
        ASSERT_GE(table->rowCount(), 1);
        // Row 0 is the journal's first event, the VISA choice made at start-up.
        EXPECT_EQ(table->data(table->index(0, EventTable::What), Qt::DisplayRole).toString(), QStringLiteral("VISA"));
        const std::string first = table->data(table->index(0, EventTable::Status), Qt::DisplayRole).toString().toStdString();
        EXPECT_NE(first.find("ошибка в файле имитатора, строка 4 — исправьте файл: " + path), std::string::npos)
            << first;

        const QString demo = pj.statusLine()->demoText();
        EXPECT_TRUE(demo.startsWith(QStringLiteral("ДЕМО — нет VISA: ошибка в файле имитатора, строка 4")))
            << demo.toStdString();
        EXPECT_TRUE(demo.contains(QString::fromStdString(path))) << demo.toStdString();
        // The line is cut, whole in its tooltip; the window stays narrow
        // enough for a 1024-pixel screen.
        QMainWindow *main = mainWindow();
        ASSERT_NE(main, nullptr);
        EXPECT_LE(main->minimumSizeHint().width(), 1024);
        EXPECT_LE(main->minimumSize().width(), 1024);
        // Closes the journal window before the body returns and the event loop ends.
        pj.window()->close();
    });
    // Removes the reason_<pid> tree with all its padded folders, which the unlink in runPanelOn
    // would not do.
    std::filesystem::remove_all(::testing::TempDir() + "reason_" + std::to_string(getpid()));
}

// noVisaReason turns the dispatcher's English detail into the operator's sentence. Parts separated
// by "; " are rendered one by one and joined the same way, text the reason has no words for is
// kept in brackets after the name, and an empty detail asks for either variable to be set.
TEST(StartupReason, DispatchersLinesInTheOperatorsWords)
{
    const struct {
        const char *detail;
        const char *reason;
    } cases[] = {
        {"", "не указаны ни библиотека VISA, ни файл имитатора — задайте TMV72_VISA_LIBRARY или "
             "TMV72_VISA_SIM"},
        {"simulator file /tmp/m.yaml: does not exist",
         "файл имитатора: нет такого файла — укажите в TMV72_VISA_SIM существующий файл: /tmp/m.yaml"},
        {"simulator file /tmp/a: b.yaml:12: not valid YAML: did not find expected key",
         "ошибка в файле имитатора, строка 12 — исправьте файл: /tmp/a: b.yaml [not valid YAML: did not "
         "find expected key]"},
        {"TMV72_VISA_LIBRARY=/opt/v/libvisa.so: No such file or directory",
         "библиотека VISA (TMV72_VISA_LIBRARY): нет такого файла — укажите в TMV72_VISA_LIBRARY "
         "существующую библиотеку VISA: /opt/v/libvisa.so"},
        {"TMV72_VISA_LIBRARY=libfoo.so: not found by the system's library search",
         "библиотека VISA (TMV72_VISA_LIBRARY): нет в путях поиска библиотек — укажите в "
         "TMV72_VISA_LIBRARY существующую библиотеку VISA: libfoo.so"},
        // Two lines, and a text the reason has no words for, kept after them.
        {"installed VISA library /usr/lib/libvisa.so: not a VISA library (it has no function viOpen); "
         "simulator file s.yaml: is a folder, not a regular file",
         "библиотека VISA: это не библиотека VISA — переустановите VISA или задайте TMV72_VISA_LIBRARY: "
         "/usr/lib/libvisa.so; файл имитатора: это не обычный файл — укажите в TMV72_VISA_SIM "
         "существующий файл: s.yaml"},
        // The command modules' controllers, none reached: which, and what to do.
        {"controller vxi11://10.0.0.5:111/gpib0,9,0: timed out: create_link: no answer; "
         "controller prologix:///dev/ttyUSB0?pad=9: refused: /dev/ttyUSB0: No such file or directory",
         "контроллер командного модуля не ответил вовремя — проверьте, что шлюз и командный модуль "
         "включены, а кабель GPIB подключён: vxi11://10.0.0.5:111/gpib0,9,0; контроллер командного "
         "модуля не найден или не принял связь — проверьте адрес шлюза или адаптера и имя устройства "
         "в TMV72_GPIB_VXI или в файле контроллеров: prologix:///dev/ttyUSB0?pad=9"},
        {"controller gpib:/x: bad URL: no board number (TMV72_GPIB_VXI); "
         "controllers file /home/o/.config/tmv72/controllers: is a folder, not a regular file",
         "контроллер командного модуля задан неверно — исправьте TMV72_GPIB_VXI или файл "
         "контроллеров: gpib:/x [no board number (TMV72_GPIB_VXI)]; файл контроллеров не читается — "
         "исправьте или удалите его: /home/o/.config/tmv72/controllers [is a folder, not a regular "
         "file]"},
        {"TMV72_VISA_LIBRARY=x: something new",
         "библиотека VISA (TMV72_VISA_LIBRARY): не годится — укажите в TMV72_VISA_LIBRARY существующую "
         "библиотеку VISA: x [something new]"},
    };
    // The detail is printed with a failure, so a wrong row can be found.
    for (const auto &c : cases)
        EXPECT_EQ(journal::noVisaReason(c.detail), c.reason) << c.detail;
}

TEST(PanelFeedback, SelfTestResultStaysAfterItsResetAndScreenReadersKnowTheControls)
{
    runPanelOn(kOneModule, [](PanelJournal &pj) {
        // Called as the run-time would call it on a commit, with no click.
        ASSERT_EQ(RunSelfTest(mainPanel, MAIN_SELFTEST, EVENT_COMMIT, nullptr, 0, 0), 0);
        // The self-test ends with a reset, so the last event is the reset, yet the line must still
        // carry the self-test's result before it.
        EXPECT_EQ(pj.journal().last()->kind, journal::EventKind::Reset);
        const QString line = pj.statusLine()->eventText();
        EXPECT_TRUE(line.contains(QStringLiteral("Самоконтроль — исправен; затем сброс — выполнено")))
            << line.toStdString();

        QAbstractButton *selfTest = byName<QAbstractButton>(QStringLiteral("Самоконтроль"));
        ASSERT_NE(selfTest, nullptr);
        QAccessibleInterface *button = QAccessible::queryAccessibleInterface(selfTest);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->role(), QAccessible::Button);
        // The self-test button is checkable, and the accessible state reports it.
        EXPECT_TRUE(button->state().checkable);

        // Found by its accessible name alone, since a lamp is no button and has no text.
        QWidget *lamp = byName<QWidget>(QStringLiteral("Канал 1, состояние"));
        ASSERT_NE(lamp, nullptr);
        QAccessibleInterface *led = QAccessible::queryAccessibleInterface(lamp);
        ASSERT_NE(led, nullptr);
        EXPECT_EQ(led->role(), QAccessible::StaticText);
        // The description gives the state in words with its number in brackets: off is 0.
        EXPECT_EQ(led->text(QAccessible::Description), QStringLiteral("Выключено (0)"));
    });
}

TEST(PanelFeedback, NumberBeyondTheRangeIsNoted)
{
    // 250 is above the field's range and is taken as 100; 0,0004 is below it and is taken as
    // 0,001. Both are typed with a decimal comma.
    const struct {
        const char *typed;
        const char *note;
    } cases[] = {
        {"250", "250 → 100 с: наибольшее время"},
        {"0,0004", "0,0004 → 0,001 с: наименьшее время"},
    };
    runPanelOn(kOneModule, [&](PanelJournal &pj) {
        auto *field = byName<QDoubleSpinBox>(QStringLiteral("Канал 1, время, с"));
        ASSERT_NE(field, nullptr);
        for (const auto &c : cases) {
            field->setFocus();
            // Selecting everything makes the typed text replace the field's value instead of
            // adding to it.
            field->selectAll();
            QTest::keyClicks(field, QString::fromUtf8(c.typed));
            // Return commits the typed number, and the commit writes the note to the status line.
            QTest::keyClick(field, Qt::Key_Return);
            EXPECT_EQ(pj.statusLine()->eventText(), QString::fromUtf8(c.note)) << c.typed;
        }
    });
}

TEST(PanelKeys, CommandButtonsHaveTheirKeys)
{
    runPanelOn(kOneModule, [](PanelJournal &) {
        QMainWindow *main = mainWindow();
        QApplication::setActiveWindow(main); // offscreen, nothing activates it
        QAbstractButton *start = byName<QAbstractButton>(QStringLiteral("Пуск"));
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(start->toolTip(), QStringLiteral("Пуск — F5"));

        // The key clicks the button, as the mouse would (the click's work
        // is the back end's, in turn).
        int clicks = 0;
        // Counts only the button's clicked signal, so the test does not depend on what the back
        // end does with the click.
        QObject::connect(start, &QAbstractButton::clicked, [&clicks] { ++clicks; });
        // The key goes to the main window, not to the button, so it is the shortcut that must
        // click it.
        QTest::keyClick(main, Qt::Key_F5);
        EXPECT_EQ(clicks, 1);

    });
}

// Last: a panel left on its selection window is no start for the runs after it.
TEST(StartupChoice, ModulesFoundButNoneChosen)
{
    runPanelOn(kTwoModules, [](PanelJournal &pj) {
        // With two modules and none chosen, the line names the menu path to the selection window
        // and its key.
        EXPECT_EQ(pj.statusLine()->demoText(),
                  QStringLiteral("ДЕМО — модуль не выбран — Модуль → Выбор модуля (Ctrl+M)"));
    });
}

} // namespace
