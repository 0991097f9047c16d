#pragma once

#include <cstdio>

#include "api/action.h"
#include "reply/reply.h"

// The control action. Checks, in this order, each with its own refusal:
// POST only (405); a request made by a page of another origin (403, see
// cross_origin_request); the runtime (503); the operation (start, stop or
// restart: 400); the identifier (400). Then runs "<op> <cid>" and writes
// the control reply (409 when the command fails or the deadline ends it).
void action_control(const action_call &call);

// Writes the member ,"<key>":["start","stop","restart"] (the operations the
// control action accepts) into `in`, its comma only when due.
void reply_control_ops(json_scope &in, const char *key);
