#pragma once

#include "actions/action_call.h"

// The rows action, the page's own (the host's "supported" lists leave it
// out): what the list cannot tell of many containers at once, for the
// notes of the page's rows. Checks the identifiers of `cids` (1 to
// kMaxCidList, separated by commas), then the runtime, and runs one
// "inspect --type container --format kInspectFormat <id>..." for all of
// them. Each container the
// engine described is a row of restart count and policy, exit, memory
// kill and limit, health and its check's last output, and compose project
// and service; an identifier the engine no longer knows (a container
// removed since the list) has no row. Output that is not the containers'
// JSON, or a failure that described none, gives the 409 reply with the
// exit code and at most the engine's standard error
// (reply_engine_failure), never a byte of its output.
void action_rows(const action_call &call);
