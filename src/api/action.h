#pragma once

#include "actions/action_call.h"

// The actions the host may call, in the order the replies list them as
// "supported". The page's own actions (inspect, events, rows) are routed as
// these are, but left out of that list.
extern const action_table kSupportedActions;

// The handler for `name` (compared exactly) among all the actions, the
// listing for the empty name, or null for an unknown action.
action_handler find_action(const char *name);
