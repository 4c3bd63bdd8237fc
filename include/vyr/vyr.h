// The Vyr host interface: everything a module may call. Include this one header.
#ifndef VYR_VYR_H
#define VYR_VYR_H

#include "box.h"
#include "containers.h"
#include "files.h"
#include "object.h"
#include "sched.h"
#include "types.h"

#endif
