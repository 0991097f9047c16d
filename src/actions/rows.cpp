#include "actions/rows.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "actions/engine_failure.h"
#include "engine/cid.h"
#include "engine/inspect_details.h"
#include "reply/reply.h"

namespace {

// The compose project or service from the labels: Docker Compose's label,
// else podman-compose's own (older podman-compose sets only its own).
std::string compose_label(const inspect_details &d, const std::string &docker, const char *podman) {
    if (!docker.empty()) return docker;
    for (const auto &label : d.labels) {
        if (label.first == podman) return label.second;
    }
    return "";
}

void write_row(json_scope &rows, const inspect_details &d) {
    json_scope row = reply_element_object(rows);
    reply_member(row, "id", d.id.c_str());
    reply_member(row, "name", d.name.c_str());
    reply_member(row, "status", d.status.c_str());
    reply_int(row, "exit_code", d.exit_code);
    reply_bool(row, "oom_killed", d.oom_killed);
    reply_int(row, "restart_count", d.restart_count);
    reply_member(row, "restart_policy", d.restart_policy.c_str());
    reply_member(row, "started_at", d.started_at.c_str());
    reply_member(row, "finished_at", d.finished_at.c_str());
    reply_int(row, "memory", d.memory);
    reply_member(row, "health", d.health_status.c_str());
    reply_int(row, "failing_streak", d.failing_streak);
    reply_member(row, "output", d.health_log.empty() ? "" : d.health_log.back().output.c_str());
    reply_member(row, "project", compose_label(d, d.compose_project, "io.podman.compose.project").c_str());
    reply_member(row, "service", compose_label(d, d.compose_service, "io.podman.compose.service").c_str());
    reply_object_end(row);
}

}  // namespace

void action_rows(const action_call &call) {
    FILE *const out = call.out;
    std::vector<std::string> ids;
    const char *cids = call.params.cids;
    if (!read_cid_list(cids, &ids)) {
        reply_invalid(out, "invalid_cids", "cids", cids);
        return;
    }
    if (!call.rt.available) {
        reply_runtime_missing(out);
        return;
    }

    // The details' own template, given every id: as long as its
    // identifiers make it, up to kMaxCidList of them, each checked, so no
    // quote is needed.
    std::string command =
        std::string("'") + call.rt.bin + "' inspect --type container --format '" + kInspectFormat + "'";
    for (const std::string &id : ids) command += ' ' + id;
    const char *commands[] = {command.c_str()};
    command_output result;
    call.runner.run(commands, &result, 1);

    // Read whole before a byte goes out: a reply holds every container the
    // engine described, or none. The engine ends with a failure when one
    // identifier is gone (docker 1, podman 125) after describing the rest:
    // what it described counts; a failure that described nothing is one.
    std::vector<inspect_details> rows;
    int status = result.status;
    bool read = false;
    try {
        read = parse_inspect_list(result.text.get(), result.length, &rows) && (status == 0 || !rows.empty());
    } catch (const std::bad_alloc &) {
        // As an output too big to hold: a failure, never a part.
        status = -1;
    }
    reply_for_exit(out, read ? 0 : (status != 0 ? status : 1));
    reply_member(out, "action", "rows");
    if (read) {
        json_scope list = reply_array(out, "rows");
        for (const inspect_details &d : rows) write_row(list, d);
        reply_array_end(list);
    } else {
        reply_int(out, "exit_code", status);
        reply_engine_failure(out, status, result);
    }
    reply_end(out);
}
