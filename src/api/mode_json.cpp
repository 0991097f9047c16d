/*
 * Answers one JSON API request: fills request_params from the query or else the body, selects the
 * runtime, and routes by action name to a handler, or sends a 400 reply that lists the supported
 * actions.
 */
#include "api/mode_json.h"

#include <cstdio>

#include "api/action.h"
#include "cgi/query.h"
#include "reply/reply.h"

namespace {

void reply_unknown_action(FILE *out, const char *action) {
    reply_error(out, "400 Bad Request", "unknown_action");
    reply_member(out, "action", action);
    json_scope names = reply_array(out, "supported");
    // Only kSupportedActions is listed, so the page's own actions stay out of this reply too.
    for (const action_entry &a : kSupportedActions) reply_element(names, a.name);
    reply_array_end(names);
    reply_end(out);
}

}  // namespace

void mode_json(FILE *out, const request &req, command_runner &runner) {
    request_params params;
    const struct {
        const char *name;
        char *value;
        size_t size;
    } fields[] = {
        {"action", params.action, sizeof params.action},
        {"cid", params.cid, sizeof params.cid},
        {"op", params.op, sizeof params.op},
        {"usage", params.usage, sizeof params.usage},
        {"since", params.since, sizeof params.since},
        {"until", params.until, sizeof params.until},
        {"timestamps", params.timestamps, sizeof params.timestamps},
        {"cids", params.cids, sizeof params.cids},
    };
    // The query first; the body fills what it lacks.
    const char *body = req.body.get();
    for (const auto &f : fields) {
        get_query_val(req.query, f.name, f.value, f.size);
        // A parameter that is empty or absent in the query is taken from the body; a filled query
        // value is never overridden.
        if (!f.value[0] && body && *body) get_query_val(body, f.name, f.value, f.size);
    }

    runtime_selection rt;
    // The runtime is selected before routing, so every handler receives it in its action_call.
    select_runtime(&rt, req.docker_bin, req.path);

    action_handler handler = find_action(params.action);
    if (!handler) {
        reply_unknown_action(out, params.action);
        return;
    }
    handler(action_call{out, req, params, rt, runner, kSupportedActions});
}
