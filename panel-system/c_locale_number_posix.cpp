/*
 * Parses with strtod_l against a "C" locale built once, so the process's own locale never changes
 * the decimal separator.
 */
#include "panel-system/c_locale_number.h"

#include <clocale>
#include <cstdlib>

#include <locale.h>

namespace panelsystem {

namespace {

locale_t cLocale()
{
    // A function-local static: made on the first call and kept, never freed, for the rest of the
    // run.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    return c;
}

} // namespace

double strtodInCLocale(const char *text, char **end)
{
    return strtod_l(text, end, cLocale());
}

} // namespace panelsystem
