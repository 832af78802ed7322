// The VISA completion and error codes the program knows, each with its two
// texts: the description that viStatusDesc of the simulated system and the
// I/O trace give (after the code's name), and the message the instrument
// driver gives the operator for it (rktmv72_error_message, the panel's error
// dialogs). One table for both, so a code is known to both or to neither.
// Header-only: the VISA layer and the driver each compile it in.
#pragma once

#include "platform/visa.h"

namespace visastatus {

struct Entry {
    ViStatus status;
    const char *name;        // the code's name in VISA
    const char *description; // viStatusDesc, the I/O trace
    const char *message;     // the driver's message to the operator
};

inline constexpr Entry kEntries[] = {
    {VI_SUCCESS, "VI_SUCCESS", "операция выполнена успешно", "Нет ошибок"},
    {VI_SUCCESS_NESTED_SHARED, "VI_SUCCESS_NESTED_SHARED",
     "совместная блокировка получена повторно", "Нет ошибок"},
    {VI_SUCCESS_NESTED_EXCLUSIVE, "VI_SUCCESS_NESTED_EXCLUSIVE",
     "исключительная блокировка получена повторно", "Нет ошибок"},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE",
     "указанное значение атрибута не поддерживается",
     "Предупреждение VISA: значение атрибута не поддерживается"},
    {VI_WARN_UNKNOWN_STATUS, "VI_WARN_UNKNOWN_STATUS", "код состояния неизвестен",
     "Предупреждение VISA: код состояния неизвестен"},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "неизвестная системная ошибка",
     "Ошибка VISA: системная ошибка"},
    {VI_ERROR_ABORT, "VI_ERROR_ABORT", "операция прервана",
     "Обмен с модулем прерван"},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT", "указанный сеанс или объект недействителен",
     "Сеанс не открыт или уже закрыт"},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED", "ресурс заблокирован другим сеансом",
     "Ресурс VISA заблокирован другим сеансом"},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "неверное выражение поиска ресурсов",
     "Неверное выражение поиска ресурсов VISA"},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND", "ресурс не найден", "Ресурс VISA не найден"},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME", "неверное имя ресурса",
     "Неверное имя ресурса VISA"},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "истекло время ожидания", "Истекло время ожидания ответа модуля"},
    {VI_ERROR_CLOSING_FAILED, "VI_ERROR_CLOSING_FAILED", "не удалось закрыть сеанс",
     "Не удалось закрыть сеанс VISA"},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR", "атрибут не поддерживается",
     "Атрибут VISA не поддерживается"},
    {VI_ERROR_NSUP_ATTR_STATE, "VI_ERROR_NSUP_ATTR_STATE",
     "указанное значение атрибута не поддерживается", "Значение атрибута VISA не поддерживается"},
    {VI_ERROR_ATTR_READONLY, "VI_ERROR_ATTR_READONLY", "атрибут только для чтения",
     "Атрибут VISA только для чтения"},
    {VI_ERROR_INV_EVENT, "VI_ERROR_INV_EVENT", "неверный тип события",
     "Неверный тип события VISA"},
    {VI_ERROR_INV_MECH, "VI_ERROR_INV_MECH", "неверный механизм обработки событий",
     "Неверный механизм обработки событий VISA"},
    {VI_ERROR_BERR, "VI_ERROR_BERR", "ошибка шины при обращении к регистру",
     "Ошибка шины VXI при обращении к модулю"},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC", "недостаточно памяти",
     "Недостаточно памяти или системных ресурсов"},
    {VI_ERROR_IO, "VI_ERROR_IO", "ошибка ввода-вывода при обмене с контроллером",
     "Ошибка обмена с командным модулем: проверьте кабель GPIB и шлюз"},
    {VI_ERROR_INV_SPACE, "VI_ERROR_INV_SPACE", "неверное адресное пространство",
     "Неверное адресное пространство VXI"},
    {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET", "неверное смещение",
     "Неверный адрес регистра модуля"},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER", "операция не поддерживается этим сеансом",
     "Операция не поддерживается ресурсом VISA"},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY", "ресурс занят", "Ресурс VISA занят"},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER", "неверное значение параметра",
     "Неверное значение параметра VISA"},
    {VI_ERROR_INV_LOCK_TYPE, "VI_ERROR_INV_LOCK_TYPE", "неверный тип блокировки",
     "Неверный тип блокировки ресурса VISA"},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND", "библиотека VISA не найдена",
     "Библиотека VISA не найдена"},
    {VI_ERROR_CONN_LOST, "VI_ERROR_CONN_LOST", "соединение с контроллером потеряно",
     "Связь с командным модулем потеряна: проверьте шлюз и сеть"},
    {VI_ERROR_SESN_NLOCKED, "VI_ERROR_SESN_NLOCKED", "сеанс не держит блокировку",
     "Сеанс VISA не держит блокировку ресурса"},
};

// The entry of `status`, or null for a code not in the table.
constexpr const Entry *find(ViStatus status)
{
    for (const Entry &e : kEntries)
        if (e.status == status)
            return &e;
    return nullptr;
}

} // namespace visastatus
