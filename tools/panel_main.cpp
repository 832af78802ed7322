// The tmv72 program: the front panel on real Qt windows.
#include "runtime/qt/qt_backend.h"
#include "tmv72/tmv72app.h"

int main()
{
    // The command line is ignored, Qt's own options included.
    uir::setBackend(uir::makeQtBackend());
    return tmv72ProcessEntry();
}
