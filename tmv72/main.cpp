// The tmv72 program: the front panel on real Qt windows, with its journal
// (the status line under the panel and the journal window, docs/journal.md).
#include "journal/qt/panel_journal.h"
#include "runtime/qt/program_windows.h"
#include "runtime/qt/qt_program.h"
#include "tmv72/tmv72app.h"

namespace {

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

} // namespace

int main()
{
    // The command line is ignored, Qt's own options included.
    uir::useQtBackend();
    describeBoxes();
    journalui::PanelJournal journal;
    journal.install();
    return tmv72ProcessEntry();
}
