// Everything the environment library exports.
#pragma once

#include "coexist.h"
#include "linkedptrlist.h"
#include "opedefs.h"
#include "piabevent.h"
#include "piabmemory.h"
#include "piabpool.h"
#include "piabprocess.h"
#include "piabqueue.h"
#include "piabsemaphore.h"
#include "piabworld.h"
#include "pisysecure.h"
#include "systemlist.h"
