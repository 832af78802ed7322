// The tmv72 program: the front panel on real Qt windows, with its journal
// (the status line under the panel and the journal window, docs/journal.md).
//
// The command line is read before anything else starts: --help and --version
// answer and exit without Qt and without VISA, any other argument is refused,
// and with none the panel runs.
#include "journal/qt/panel_journal.h"
#include "runtime/qt/program_windows.h"
#include "runtime/qt/qt_program.h"
#include "tmv72/tmv72app.h"
#include "tmv72/version.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char *kHelp =
    "Использование: tmv72 [--help | --version]\n"
    "\n"
    "Передняя панель модуля ТМВ72-10: управление десятью каналами модуля\n"
    "в крейте VXI через VISA. Без параметров открывает панель.\n"
    "\n"
    "Параметры:\n"
    "  -h, --help     показать эту справку и выйти\n"
    "      --version  показать версию программы и выйти\n"
    "\n"
    "Переменные окружения:\n"
    "  TMV72_VISA_LIBRARY  библиотека VISA производителя (путь или имя файла)\n"
    "  TMV72_VISA_SIM      файл описания моделируемого крейта VXI (YAML),\n"
    "                      когда библиотеки VISA нет\n"
    "  TMV72_VISA_TRACE    файл журнала вызовов VISA (\"-\": стандартный поток ошибок)\n";

// The boxes' icons and what the operator can do, under their texts (their
// titles and texts stay the program's own).
void describeBoxes()
{
    using uir::QtBoxIcon;
    uir::qtBoxLook("Сообщение об ошибке", "",
                   {QtBoxIcon::Critical, "Проверьте, что крейт включён и модуль на месте, затем нажмите "
                                         "«Сброс» (F12). Что было — в журнале: Модуль → Журнал… (Ctrl+J)."});
    uir::qtBoxLook("Панель инструмента ТМВ72-10", "",
                   {QtBoxIcon::Critical, "Проверьте крейт и модуль и выберите модуль снова: Модуль → Выбор "
                                         "модуля (Ctrl+M)."});
    uir::qtBoxLook("Инструмент", "",
                   {QtBoxIcon::Warning, "Почему — сказано в строке под панелью; там же, что сделать."});
    uir::qtBoxLook("Модуль ТМВ72-10", "Панель находится в демо-режиме",
                   {QtBoxIcon::Warning, "Подключите модуль: Модуль → Выбор модуля (Ctrl+M)."});
    uir::qtBoxLook("Модуль ТМВ72-10", "Укажите номер канала",
                   {QtBoxIcon::Warning, "Отметьте каналы в столбце «Выбор» или нажмите «Выбрать все» (F2)."});
    uir::qtBoxLook("Результат самоконтроля", "", {QtBoxIcon::Information, ""});
}

// An argument as it may be shown on a terminal: control characters as '?'.
std::string shown(const char *arg)
{
    std::string s(arg);
    for (char &c : s) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '?';
    }
    return s;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1) {
        const char *arg = argv[1];
        if (argc == 2 && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
            std::fputs(kHelp, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (argc == 2 && std::strcmp(arg, "--version") == 0) {
            std::fputs("tmv72 " TMV72_VERSION "\n", stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        const bool known = std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0 ||
                           std::strcmp(arg, "--version") == 0;
        if (known)
            std::fprintf(stderr, "tmv72: лишний параметр «%s» (см. tmv72 --help)\n",
                         shown(argv[2]).c_str());
        else
            std::fprintf(stderr, "tmv72: неизвестный параметр «%s» (см. tmv72 --help)\n",
                         shown(arg).c_str());
        return 2;
    }
    uir::useQtBackend();
    describeBoxes();
    journalui::PanelJournal journal;
    journal.install();
    return tmv72ProcessEntry();
}
