/*
 * Answers an inspect request for one container. It checks the identifier, then the runtime, and
 * runs the engine's inspect with kInspectFormat. The whole output is parsed into one
 * inspect_details before any reply byte is written. The writers in the anonymous namespace then
 * turn that struct into the nested "details" object: write_details calls the state, health, setup
 * (with limits), places and labels writers in that order, which fixes member order. Every
 * json_scope is closed by its matching end call before its parent is closed.
 */
#include "actions/inspect.h"

#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "actions/engine_failure.h"
#include "engine/cid.h"
#include "engine/inspect_details.h"
#include "reply/reply.h"

namespace {

// The details object of engine/inspect_details.h, member by member in the
// order the reply documents.
void write_texts(json_scope &in, const char *key, const std::vector<std::string> &texts) {
    // Opens an array under key inside `in`, writes one string element per entry, and closes it;
    // the caller's scope must still be open.
    json_scope list = reply_array(in, key);
    for (const std::string &t : texts) reply_element(list, t.c_str());
    reply_array_end(list);
}

// An array of objects, one a row, each row's members written by write_row.
template <class Row, class WriteRow>
void write_rows(json_scope &in, const char *key, const std::vector<Row> &rows, WriteRow write_row) {
    json_scope list = reply_array(in, key);
    for (const Row &row : rows) {
        // Each row's object is opened and closed here, so a write_row callback only writes members
        // and must not close item itself.
        json_scope item = reply_element_object(list);
        write_row(item, row);
        reply_object_end(item);
    }
    reply_array_end(list);
}

void write_state(json_scope &details, const inspect_details &d) {
    json_scope state = reply_object(details, "state");
    reply_member(state, "status", d.status.c_str());
    reply_int(state, "exit_code", d.exit_code);
    reply_member(state, "error", d.error.c_str());
    reply_bool(state, "oom_killed", d.oom_killed);
    reply_member(state, "started_at", d.started_at.c_str());
    reply_member(state, "finished_at", d.finished_at.c_str());
    reply_int(state, "restart_count", d.restart_count);
    // restart_policy nests inside state and is closed first, keeping the scopes in stack order.
    json_scope policy = reply_object(state, "restart_policy");
    reply_member(policy, "name", d.restart_policy.c_str());
    reply_int(policy, "maximum_retries", d.restart_max_retries);
    reply_object_end(policy);
    reply_object_end(state);
}

void write_health(json_scope &details, const inspect_details &d) {
    json_scope health = reply_object(details, "health");
    reply_member(health, "status", d.health_status.c_str());
    reply_int(health, "failing_streak", d.failing_streak);
    // One object per health run, each with its start, end, exit code and output.
    write_rows(health, "log", d.health_log, [](json_scope &item, const health_run &run) {
        reply_member(item, "start", run.start.c_str());
        reply_member(item, "end", run.end.c_str());
        reply_int(item, "exit_code", run.exit_code);
        reply_member(item, "output", run.output.c_str());
    });
    // check sits inside health; its durations are written as the nanosecond integers the member
    // names carry.
    json_scope check = reply_object(health, "check");
    write_texts(check, "test", d.check_test);
    reply_int(check, "interval_ns", d.check_interval_ns);
    reply_int(check, "timeout_ns", d.check_timeout_ns);
    reply_int(check, "retries", d.check_retries);
    reply_int(check, "start_period_ns", d.check_start_period_ns);
    reply_object_end(check);
    reply_object_end(health);
}

void write_setup(json_scope &details, const inspect_details &d) {
    json_scope setup = reply_object(details, "setup");
    reply_member(setup, "image", d.image.c_str());
    reply_member(setup, "image_id", d.image_id.c_str());
    reply_member(setup, "created", d.created.c_str());
    write_texts(setup, "entrypoint", d.entrypoint);
    write_texts(setup, "command", d.command);
    reply_member(setup, "working_dir", d.working_dir.c_str());
    reply_member(setup, "user", d.user.c_str());
    reply_member(setup, "hostname", d.hostname.c_str());
    reply_object_end(setup);

    // limits is a sibling of setup under details, which is why setup is closed just above before
    // limits opens.
    json_scope limits = reply_object(details, "limits");
    reply_int(limits, "memory", d.memory);
    reply_int(limits, "memory_swap", d.memory_swap);
    reply_int(limits, "nano_cpus", d.nano_cpus);
    reply_int(limits, "pids", d.pids);
    reply_object_end(limits);
}

void write_places(json_scope &details, const inspect_details &d) {
    // Mounts, networks and ports go straight into details, each as an array of objects; port
    // fields are written as strings, not numbers.
    write_rows(details, "mounts", d.mounts, [](json_scope &item, const mount_row &m) {
        reply_member(item, "type", m.type.c_str());
        reply_member(item, "source", m.source.c_str());
        reply_member(item, "destination", m.destination.c_str());
        reply_bool(item, "read_only", m.read_only);
    });
    write_rows(details, "networks", d.networks, [](json_scope &item, const network_row &n) {
        reply_member(item, "name", n.name.c_str());
        reply_member(item, "ip_address", n.ip_address.c_str());
        reply_member(item, "gateway", n.gateway.c_str());
    });
    write_rows(details, "ports", d.ports, [](json_scope &item, const port_row &p) {
        reply_member(item, "container_port", p.container_port.c_str());
        reply_member(item, "host_ip", p.host_ip.c_str());
        reply_member(item, "host_port", p.host_port.c_str());
    });
}

void write_labels(json_scope &details, const inspect_details &d) {
    json_scope compose = reply_object(details, "compose");
    reply_member(compose, "project", d.compose_project.c_str());
    reply_member(compose, "service", d.compose_service.c_str());
    reply_object_end(compose);
    json_scope labels = reply_object(details, "labels");
    // Each label becomes a member keyed by its own name, in the container's iteration order.
    for (const auto &label : d.labels) reply_member(labels, label.first.c_str(), label.second.c_str());
    reply_object_end(labels);
    // Only the names in d.env_names are written here.
    write_texts(details, "env_names", d.env_names);
}

void write_details(FILE *out, const inspect_details &d) {
    // id and name come first, then the sections in a fixed order that the reply's member order
    // depends on.
    json_scope details = reply_object(out, "details");
    reply_member(details, "id", d.id.c_str());
    reply_member(details, "name", d.name.c_str());
    write_state(details, d);
    write_health(details, d);
    write_setup(details, d);
    write_places(details, d);
    write_labels(details, d);
    reply_object_end(details);
}

}  // namespace

void action_inspect(const action_call &call) {
    FILE *const out = call.out;
    const char *cid = call.params.cid;
    const runtime_selection &rt = call.rt;
    // The identifier is checked before the runtime, so a bad cid gets the invalid reply even on a
    // host with no runtime.
    if (!valid_cid(cid)) {
        reply_invalid(out, "invalid_cid", "cid", cid);
        return;
    }
    if (!rt.available) {
        reply_runtime_missing(out);
        return;
    }

    // The template is longer than the other actions' whole command lines.
    char command[kCommandSize + sizeof kInspectFormat];
    // The cid goes in unquoted, relying on valid_cid having passed above; the binary and the
    // template are single-quoted.
    std::snprintf(command, sizeof command, "'%s' inspect --type container --format '%s' %s", rt.bin, kInspectFormat,
                  cid);
    const char *commands[] = {command};
    command_output result;
    // Runs exactly one command and fills result with its status, text and length.
    call.runner.run(commands, &result, 1);

    // The whole output is read before a byte of the reply goes out, so a
    // reply holds all of the details or none.
    inspect_details details;
    // A copy, so that a bad_alloc can turn status into -1 without touching result.
    int status = result.status;
    bool read = false;
    // Output is parsed only after a zero exit status; a failing command's text is never read as
    // details.
    if (status == 0) {
        try {
            read = parse_inspect_details(result.text.get(), result.length, &details);
        } catch (const std::bad_alloc &) {
            // As an output too big to hold: a failure, never a part.
            status = -1;
        }
    }
    // Output that cannot be read fails as a command that failed does; its
    // exit_code still says 0.
    reply_for_exit(out, read ? 0 : (status != 0 ? status : 1));
    reply_member(out, "action", "inspect");
    reply_member(out, "cid", cid);
    if (read) {
        write_details(out, details);
    } else {
        // Never the output itself: cut short, or from an engine that
        // printed more than the template asks for, it can hold what the
        // details leave out, environment values among them.
        reply_int(out, "exit_code", status);
        reply_engine_failure(out, status, result);
    }
    // Both branches end here, closing the reply the reply_for_exit call opened.
    reply_end(out);
}
