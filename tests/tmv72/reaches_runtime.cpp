// A file of the application that includes the panel run-time's own header
// instead of platform/userint.h. It must not build: the application reaches
// the run-time only through platform/.
#include "runtime/runtime.h"
