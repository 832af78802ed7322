// Names and descriptions of the VISA completion and error codes, for
// viStatusDesc of the simulated system and for the I/O trace.
#include "visa/backend.h"

#include <cstdio>
#include <cstring>

namespace visasim {

namespace {

struct StatusText {
    ViStatus status;
    const char *name;
    const char *text;
};

const StatusText kStatuses[] = {
    {VI_SUCCESS, "VI_SUCCESS", "операция выполнена успешно"},
    {VI_WARN_NSUP_ATTR_STATE, "VI_WARN_NSUP_ATTR_STATE",
     "указанное значение атрибута не поддерживается"},
    {VI_WARN_UNKNOWN_STATUS, "VI_WARN_UNKNOWN_STATUS", "код состояния неизвестен"},
    {VI_ERROR_SYSTEM_ERROR, "VI_ERROR_SYSTEM_ERROR", "неизвестная системная ошибка"},
    {VI_ERROR_INV_OBJECT, "VI_ERROR_INV_OBJECT",
     "указанный сеанс или объект недействителен"},
    {VI_ERROR_RSRC_LOCKED, "VI_ERROR_RSRC_LOCKED", "ресурс заблокирован другим сеансом"},
    {VI_ERROR_INV_EXPR, "VI_ERROR_INV_EXPR", "неверное выражение поиска ресурсов"},
    {VI_ERROR_RSRC_NFOUND, "VI_ERROR_RSRC_NFOUND", "ресурс не найден"},
    {VI_ERROR_INV_RSRC_NAME, "VI_ERROR_INV_RSRC_NAME", "неверное имя ресурса"},
    {VI_ERROR_TMO, "VI_ERROR_TMO", "истекло время ожидания"},
    {VI_ERROR_CLOSING_FAILED, "VI_ERROR_CLOSING_FAILED", "не удалось закрыть сеанс"},
    {VI_ERROR_NSUP_ATTR, "VI_ERROR_NSUP_ATTR", "атрибут не поддерживается"},
    {VI_ERROR_BERR, "VI_ERROR_BERR", "ошибка шины при обращении к регистру"},
    {VI_ERROR_ALLOC, "VI_ERROR_ALLOC", "недостаточно памяти"},
    {VI_ERROR_INV_SPACE, "VI_ERROR_INV_SPACE", "неверное адресное пространство"},
    {VI_ERROR_INV_OFFSET, "VI_ERROR_INV_OFFSET", "неверное смещение"},
    {VI_ERROR_NSUP_OPER, "VI_ERROR_NSUP_OPER", "операция не поддерживается этим сеансом"},
    {VI_ERROR_RSRC_BUSY, "VI_ERROR_RSRC_BUSY", "ресурс занят"},
    {VI_ERROR_INV_PARAMETER, "VI_ERROR_INV_PARAMETER", "неверное значение параметра"},
    {VI_ERROR_LIBRARY_NFOUND, "VI_ERROR_LIBRARY_NFOUND", "библиотека VISA не найдена"},
};

const StatusText *find(ViStatus status)
{
    for (const StatusText &s : kStatuses) {
        if (s.status == status)
            return &s;
    }
    return nullptr;
}

} // namespace

const char *statusName(ViStatus status)
{
    const StatusText *s = find(status);
    return s ? s->name : nullptr;
}

bool describeStatus(ViStatus status, ViChar desc[256])
{
    const StatusText *s = find(status);
    if (s)
        std::snprintf(desc, 256, "%s: %s", s->name, s->text);
    else
        std::snprintf(desc, 256, "неизвестный код состояния VISA 0x%08X",
                      static_cast<unsigned>(status));
    return s != nullptr;
}

} // namespace visasim
