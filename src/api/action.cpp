/*
 * Routes an action name to its handler across two tables: kActions, whose order is the order
 * replies list as supported, and kPageActions, which are reachable by name but never listed.
 */
#include "api/action.h"

#include <cstring>

#include "actions/control.h"
#include "actions/events.h"
#include "actions/info.h"
#include "actions/inspect.h"
#include "actions/list.h"
#include "actions/logs.h"
#include "actions/rows.h"

namespace {

// Routing compares names exactly; an empty action is the listing.
const action_entry kActions[] = {
    {"list", action_list},
    {"info", action_info},
    {"logs", action_logs},
    {"control", action_control},
};

const action_entry kPageActions[] = {
    {"inspect", action_inspect},
    {"events", action_events},
    {"rows", action_rows},
};

}  // namespace

const action_table kSupportedActions = {kActions, sizeof kActions / sizeof kActions[0]};

action_handler find_action(const char *name) {
    // An empty name is the listing, so a request with no action is answered as "list" is.
    if (!*name) return action_list;
    for (const action_entry &a : kActions)
        if (std::strcmp(a.name, name) == 0) return a.handler;
    for (const action_entry &a : kPageActions)
        if (std::strcmp(a.name, name) == 0) return a.handler;
    return nullptr;
}
