// The service process's trace registration, held for the life of the process.
#include <pitrace.h>

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_SERVICE);
