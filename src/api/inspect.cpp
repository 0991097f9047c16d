/*
 * Answers the inspect action: checks the cid and the runtime, runs the runtime's container
 * inspect, has parse_inspect_details read all of its output, and only then writes either the
 * details as nested JSON or the command's exit code and text. Each key_ helper writes one member
 * with a leading comma; key_text drops it when given first. write_details keeps the JSON valid by
 * passing first to the first member of each object and writing the first element of each array
 * without a comma.
 */
#include "api/inspect.h"

#include <cstdio>
#include <string>
#include <vector>

#include "api/cid.h"
#include "api/inspect_details.h"
#include "reply/json_str.h"
#include "reply/reply.h"

namespace {

// first drops the leading comma; it is for the first member after an opening brace.
void key_text(FILE *out, const char *key, const std::string &text, bool first = false) {
    if (!first) std::putc(',', out);
    json_str(out, key);
    std::putc(':', out);
    json_str(out, text.c_str());
}

// Always written with a leading comma, so it can never be the first member of an object.
void key_int(FILE *out, const char *key, long long value) {
    std::putc(',', out);
    json_str(out, key);
    std::fprintf(out, ":%lld", value);
}

void key_bool(FILE *out, const char *key, bool value) {
    std::putc(',', out);
    json_str(out, key);
    std::fputs(value ? ":true" : ":false", out);
}

void key_texts(FILE *out, const char *key, const std::vector<std::string> &texts) {
    std::putc(',', out);
    json_str(out, key);
    std::fputs(":[", out);
    for (size_t i = 0; i < texts.size(); ++i) {
        if (i) std::putc(',', out);
        json_str(out, texts[i].c_str());
    }
    std::putc(']', out);
}

// Opens the object member ,"<key>":{ ; the caller writes its first member
// with first set.
void key_open(FILE *out, const char *key, char bracket) {
    // bracket is '{' or '['; nothing is written after it, so the next item must go without a
    // comma.
    std::putc(',', out);
    json_str(out, key);
    std::putc(':', out);
    std::putc(bracket, out);
}

// The details object starts with a comma, so the caller must already have written a member of the
// reply.
void write_details(FILE *out, const inspect_details &d) {
    std::fputs(",\"details\":{", out);
    key_text(out, "id", d.id, true);
    key_text(out, "name", d.name);

    key_open(out, "state", '{');
    key_text(out, "status", d.status, true);
    key_int(out, "exit_code", d.exit_code);
    key_text(out, "error", d.error);
    key_bool(out, "oom_killed", d.oom_killed);
    key_text(out, "started_at", d.started_at);
    key_text(out, "finished_at", d.finished_at);
    key_int(out, "restart_count", d.restart_count);
    key_open(out, "restart_policy", '{');
    key_text(out, "name", d.restart_policy, true);
    key_int(out, "maximum_retries", d.restart_max_retries);
    // The first brace closes restart_policy, the second closes state.
    std::fputs("}}", out);

    key_open(out, "health", '{');
    key_text(out, "status", d.health_status, true);
    key_int(out, "failing_streak", d.failing_streak);
    key_open(out, "log", '[');
    for (size_t i = 0; i < d.health_log.size(); ++i) {
        const health_run &run = d.health_log[i];
        // Each run object but the first is preceded by a comma; the log array holds only these
        // objects.
        std::fputs(i ? ",{" : "{", out);
        key_text(out, "start", run.start, true);
        key_text(out, "end", run.end);
        key_int(out, "exit_code", run.exit_code);
        key_text(out, "output", run.output);
        std::putc('}', out);
    }
    std::putc(']', out);
    key_open(out, "check", '{');
    // test is the check object's first member, so it is written without a comma.
    std::fputs("\"test\":[", out);
    for (size_t i = 0; i < d.check_test.size(); ++i) {
        if (i) std::putc(',', out);
        json_str(out, d.check_test[i].c_str());
    }
    std::putc(']', out);
    key_int(out, "interval_ns", d.check_interval_ns);
    key_int(out, "timeout_ns", d.check_timeout_ns);
    key_int(out, "retries", d.check_retries);
    key_int(out, "start_period_ns", d.check_start_period_ns);
    std::fputs("}}", out);

    key_open(out, "setup", '{');
    key_text(out, "image", d.image, true);
    key_text(out, "image_id", d.image_id);
    key_text(out, "created", d.created);
    key_texts(out, "entrypoint", d.entrypoint);
    key_texts(out, "command", d.command);
    key_text(out, "working_dir", d.working_dir);
    key_text(out, "user", d.user);
    key_text(out, "hostname", d.hostname);
    std::putc('}', out);

    key_open(out, "limits", '{');
    // memory opens the limits object, so it is written here without key_int's leading comma.
    std::fprintf(out, "\"memory\":%lld", d.memory);
    key_int(out, "memory_swap", d.memory_swap);
    key_int(out, "nano_cpus", d.nano_cpus);
    key_int(out, "pids", d.pids);
    std::putc('}', out);

    key_open(out, "mounts", '[');
    for (size_t i = 0; i < d.mounts.size(); ++i) {
        const mount_row &m = d.mounts[i];
        std::fputs(i ? ",{" : "{", out);
        key_text(out, "type", m.type, true);
        key_text(out, "source", m.source);
        key_text(out, "destination", m.destination);
        key_bool(out, "read_only", m.read_only);
        std::putc('}', out);
    }
    std::putc(']', out);

    key_open(out, "networks", '[');
    for (size_t i = 0; i < d.networks.size(); ++i) {
        const network_row &n = d.networks[i];
        std::fputs(i ? ",{" : "{", out);
        key_text(out, "name", n.name, true);
        key_text(out, "ip_address", n.ip_address);
        key_text(out, "gateway", n.gateway);
        std::putc('}', out);
    }
    std::putc(']', out);

    key_open(out, "ports", '[');
    for (size_t i = 0; i < d.ports.size(); ++i) {
        const port_row &p = d.ports[i];
        std::fputs(i ? ",{" : "{", out);
        key_text(out, "container_port", p.container_port, true);
        key_text(out, "host_ip", p.host_ip);
        key_text(out, "host_port", p.host_port);
        std::putc('}', out);
    }
    std::putc(']', out);

    key_open(out, "compose", '{');
    key_text(out, "project", d.compose_project, true);
    key_text(out, "service", d.compose_service);
    std::putc('}', out);

    key_open(out, "labels", '{');
    for (size_t i = 0; i < d.labels.size(); ++i)
        key_text(out, d.labels[i].first.c_str(), d.labels[i].second, i == 0);
    std::putc('}', out);

    key_texts(out, "env_names", d.env_names);
    std::putc('}', out);
}

}  // namespace

void action_inspect(const action_call &call) {
    FILE *const out = call.out;
    const char *cid = call.cid;
    const runtime_selection &rt = call.rt;
    // The cid is refused before anything runs, and is echoed in the 400 reply so that the caller
    // sees what was rejected.
    if (!valid_cid(cid)) {
        reply_error(out, "400 Bad Request", "invalid_cid");
        reply_member(out, "cid", cid);
        reply_end(out);
        return;
    }
    if (!rt.available) {
        reply_runtime_missing(out);
        return;
    }

    char command[kCommandSize];
    // 2>&1 puts the engine's error messages into text as well, so a failure reply can show them.
    std::snprintf(command, sizeof command, "'%s' inspect --type container %s 2>&1", rt.bin, cid);
    const char *commands[] = {command};
    command_output result;
    call.runner.run(commands, &result, 1);
    const char *text = result.text.get();

    // The whole output is read before a byte of the reply goes out, so a
    // reply holds all of the details or none.
    inspect_details details;
    const bool read = result.status == 0 && parse_inspect_details(text, &details);
    // Output that cannot be read fails as a command that failed does; its
    // exit_code still says 0.
    reply_for_exit(out, read ? 0 : (result.status != 0 ? result.status : 1));
    std::fputs(",\"action\":\"inspect\",\"cid\":", out);
    json_str(out, cid);
    if (read) {
        write_details(out, details);
    } else {
        std::fprintf(out, ",\"exit_code\":%d,\"text\":", result.status);
        json_str(out, text);
    }
    reply_end(out);
}
