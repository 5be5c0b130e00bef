// Everything the datastream library exports.
#pragma once

#include "pibbbits.h"
#include "pibbds.h"
#include "pibsenum.h"
#include "pibsstr.h"
#include "pibsupcase.h"
#include "pibswdh.h"
#include "pibsname.h"
#include "pibsreq.h"
#include "pibsreqn.h"
#include "pibsreqh.h"
#include "pibsrply.h"
#include "pibsopnr.h"
#include "pibsrdrp.h"
#include "pibsattr.h"
#include "pibseal.h"
