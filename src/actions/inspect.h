#pragma once

#include "actions/action_call.h"

// The inspect action, the page's own (the host's "supported" lists leave it
// out): checks the identifier, then the runtime, runs
// "inspect --type container --format kInspectFormat <cid>" and writes what
// it tells of the container (engine/inspect_details.h) as the "details"
// object. The engine's output never reaches a reply: a command that fails
// (exit status, the deadline, output too big to hold, memory running out)
// or output that is not the one container object expected gives the 409
// reply with the exit code and, as text, at most what the engine wrote on
// its standard error, with a line of hullmon's that names the failure
// where the exit code does not. A warning on standard error beside a good
// output does not stand in the way of the details.
void action_inspect(const action_call &call);
