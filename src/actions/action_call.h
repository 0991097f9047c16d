#pragma once

#include <cstddef>
#include <cstdio>

#include "cgi/request.h"
#include "engine/cid.h"
#include "engine/runtime.h"
#include "proc/runner.h"

// Parameter buffers, terminator included: a value keeps at most size - 1
// encoded characters.
constexpr unsigned kActionSize = 64;
constexpr unsigned kCidSize = 192;
constexpr unsigned kOpSize = 32;
constexpr unsigned kUsageSize = 8;
constexpr unsigned kTimeParamSize = 32;
// cids: the longest list read_cid_list takes (kMaxCidList identifiers of
// kMaxCidLength characters and the commas between them) and one character
// more, so that a longer value, cut, is still too long and refused.
constexpr unsigned kCidsSize = kMaxCidList * (kMaxCidLength + 1) + 1;
// Capacity of the command lines the actions build, terminator included.
constexpr unsigned kCommandSize = 1024;

// A request's parameters: the query text's, the body filling what it
// lacks; each empty when missing.
struct request_params {
    char action[kActionSize] = "";
    char cid[kCidSize] = "";
    char op[kOpSize] = "";
    char usage[kUsageSize] = "";           // the list's usage switch: "0" asks for the rows alone
    char since[kTimeParamSize] = "";       // logs: Unix seconds; events: seconds back from now
    char until[kTimeParamSize] = "";       // logs: Unix seconds
    char timestamps[kTimeParamSize] = "";  // logs: "1" asks for the engine's timestamps
    char cids[kCidsSize] = "";             // rows: identifiers separated by commas
};

struct action_call;

// An action writes exactly one complete reply to call.out.
using action_handler = void (*)(const action_call &call);

struct action_entry {
    const char *name;
    action_handler handler;
};

// A run of the routing's table of actions, in the order the replies list
// them.
struct action_table {
    const action_entry *first;
    size_t count;
    const action_entry *begin() const { return first; }
    const action_entry *end() const { return first + count; }
};

// One JSON request as an action sees it: the stream its reply goes to, the
// request and its parameters, the runtime chosen for it, the runner of its
// commands, and the actions the host may call (info lists them as
// "supported"; the routing owns the table, an action never reaches for it).
struct action_call {
    FILE *out;
    const request &req;
    const request_params &params;
    const runtime_selection &rt;
    command_runner &runner;
    action_table supported;
};
