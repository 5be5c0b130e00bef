// Everything the datastream library exports.
#pragma once

#include "pibbbits.h"
#include "pibbds.h"
#include "pibsattr.h"
#include "pibseal.h"
#include "pibsenum.h"
#include "pibsname.h"
#include "pibsopnr.h"
#include "pibsrdrp.h"
#include "pibsreq.h"
#include "pibsreqh.h"
#include "pibsreqn.h"
#include "pibsrply.h"
#include "pibsstr.h"
#include "pibsupcase.h"
#include "pibswdh.h"
