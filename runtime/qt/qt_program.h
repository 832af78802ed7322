// Starting the panel run-time on the Qt Widgets back end, for a program that
// needs nothing else of the back end (the tmv72 program): it reaches the
// run-time through platform/userint.h only.
#pragma once

namespace uir {

// Makes the Qt back end, without an automated hand, the run-time's back end.
// Call it before InitCVIRTEEx.
void useQtBackend();

} // namespace uir
