// The client core's registration with the trace facility.
#include "pitrace.h"

HVX_TRACE_DEFINE_COMPONENT(TRACE_COMP_SERVICE);
