#pragma once

#include "actions/action_call.h"

// The window an events request may ask for, in seconds back from now, and
// the one it gets without asking.
constexpr long kEventsSinceMax = 604800;
constexpr long kEventsSinceDefault = 86400;

// The events action: checks the identifier when one is given (as logs
// does), then `since`, then the runtime; runs the engine's events command
// for the window ending now, computed once, over containers (or the one
// container), one JSON object a line, never streaming; and writes the
// events reply (409 when the command fails, or the deadline ends it).
void action_events(const action_call &call);
