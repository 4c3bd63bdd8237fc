// Handlers of every signature go into the host's method table as vyr_method; the host calls
// each through the signature of its message.
#pragma once

#include <vyr/vyr.h>
