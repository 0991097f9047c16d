#pragma once

#include "actions/action_call.h"

// The inspect action, the page's own (the host's "supported" lists leave it
// out): checks the identifier, then the runtime, runs
// "inspect --type container <cid>" and writes what it tells of the
// container (engine/inspect_details.h) as the "details" object. A command that
// fails, or output that is not the one container object expected, gives
// the 409 reply with the exit code and the engine's whole text; never a
// part of the details. The values of the environment never appear.
void action_inspect(const action_call &call);
