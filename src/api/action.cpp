#include "api/action.h"

#include <cstdio>
#include <cstring>

#include "actions/control.h"
#include "actions/events.h"
#include "actions/info.h"
#include "actions/inspect.h"
#include "actions/list.h"
#include "actions/logs.h"
#include "reply/reply.h"

const action_entry kActions[] = {
    {"list", action_list},
    {"info", action_info},
    {"logs", action_logs},
    {"control", action_control},
};
const int kActionCount = sizeof kActions / sizeof kActions[0];

const action_entry kPageActions[] = {
    {"inspect", action_inspect},
    {"events", action_events},
};

void reply_supported_actions(FILE *out) {
    json_scope names = reply_array(out, "supported");
    for (const action_entry &a : kActions) reply_element(names, a.name);
    reply_array_end(names);
}

action_handler find_action(const char *name) {
    if (!*name) return action_list;
    for (const action_entry &a : kActions)
        if (std::strcmp(a.name, name) == 0) return a.handler;
    for (const action_entry &a : kPageActions)
        if (std::strcmp(a.name, name) == 0) return a.handler;
    return nullptr;
}
