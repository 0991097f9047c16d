#include "actions/list.h"

#include <cstdio>
#include <cstring>

#include "actions/runtime_block.h"
#include "engine/container_table.h"
#include "reply/reply.h"
#include "reply/utc_now.h"

namespace {

const char kListingFormat[] =
    "'%s' ps -a --format '{{.ID}}|{{.Names}}|{{.Image}}|{{.State}}|{{.Status}}|{{.Ports}}' 2>&1";
const char kUsageFormat[] = "'%s' stats --no-stream --format '{{.ID}}|{{.CPUPerc}}|{{.MemUsage}}' 2>&1";

// One container as an element of the "containers" array, its members in
// reply order; "short" repeats the whole id (the page cuts it for display).
void write_row(json_scope &containers, const container_entry &row) {
    const struct {
        const char *key;
        const char *value;
    } members[] = {
        {"id", row.id},         {"short", row.id},    {"name", row.name}, {"image", row.image}, {"state", row.state},
        {"status", row.status}, {"ports", row.ports}, {"cpu", row.cpu},   {"mem", row.mem},
    };
    json_scope object = reply_element_object(containers);
    for (const auto &m : members) reply_member(object, m.key, m.value);
    reply_object_end(object);
}

}  // namespace

void action_list(const action_call &call) {
    FILE *const out = call.out;
    const runtime_selection &rt = call.rt;
    // The listing's output and the usage command's; a command that does
    // not run leaves no text and status 0.
    command_output outputs[kMaxCommands];
    command_output &listing = outputs[0];
    command_output &usage = outputs[1];
    listing.status = 0;
    usage.status = 0;
    container_table table;
    bool rows_held = true;

    if (rt.available) {
        // Both commands run at once: a list costs the slower of the two,
        // not their sum. The usage command runs even when the listing fails,
        // unless the caller asked for the rows alone (usage=0): then only
        // the listing runs, and the reply is that of a usage command that
        // printed nothing.
        const bool with_usage = std::strcmp(call.params.usage, "0") != 0;
        char listing_command[kCommandSize];
        char usage_command[kCommandSize];
        std::snprintf(listing_command, sizeof listing_command, kListingFormat, rt.bin);
        std::snprintf(usage_command, sizeof usage_command, kUsageFormat, rt.bin);
        const char *commands[] = {listing_command, usage_command};
        call.runner.run(commands, outputs, with_usage ? 2 : 1);
        // Rows that cannot all be held leave no data to vouch for, like
        // a listing whose output could not be held.
        if (listing.text && listing.status == 0 && !read_listing(listing.text.get(), listing.length, table))
            rows_held = false;
        if (usage.text && usage.status == 0) read_usage(usage.text.get(), usage.length, table);
    }

    const state_summary sum = summarize_states(table);
    char utc[kUtcTextSize];
    utc_now(utc);

    reply_ok(out);
    reply_member(out, "action", "list");
    reply_plugin_identity(out);
    reply_comma(out);
    emit_runtime_block(out, rt);
    if (!rt.available) {
        reply_no_runtime_message(out);
    } else if (listing.status != 0 || !rows_held) {
        // A listing that could not be run or held counts as a daemon that
        // did not answer: there is no data to vouch for.
        reply_bool(out, "daemon_available", false);
        reply_member(out, "error", rows_held ? listing.text.get() : nullptr, rows_held ? listing.length : 0);
    } else {
        reply_bool(out, "daemon_available", true);
    }
    reply_member(out, "utc", utc);
    reply_int(out, "count", sum.total);
    json_scope summary = reply_object(out, "summary");
    const struct {
        const char *key;
        int count;
    } counts[] = {
        {"total", sum.total},   {"running", sum.running}, {"exited", sum.exited},
        {"paused", sum.paused}, {"other", sum.other},
    };
    for (const auto &c : counts) reply_int(summary, c.key, c.count);
    reply_object_end(summary);
    json_scope containers = reply_array(out, "containers");
    for (const container_entry &row : table) write_row(containers, row);
    reply_array_end(containers);
    reply_end(out);
}
