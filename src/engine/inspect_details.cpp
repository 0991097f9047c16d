/*
 * Turns the inspect template's output, one JSON object per container with short keys, into
 * inspect_details using nlohmann::json. parse_inspect_details parses the object and reads id and
 * name. It then runs the section readers in a fixed order and stops at the first that returns
 * false. A missing or null member gives its empty value, while a member of another type fails the
 * whole container. parse_inspect_list applies this to each non-empty line, and every time text
 * passes through utc_time_text.
 */
#include "engine/inspect_details.h"

#include <cstring>
#include <nlohmann/json.hpp>

#include "util/date.h"

namespace {

using nlohmann::json;

// Stands in for a missing object, so section readers can look up members in it and get empty
// values without null checks.
const json kEmptyObject = json::object();

// The member `key` of obj, or null when it is missing or JSON null: the
// engines leave out or null what a container lacks.
const json *member(const json &obj, const char *key) {
    if (!obj.is_object()) return nullptr;
    const auto it = obj.find(key);
    // A JSON null counts as missing, so readers give it the empty value instead of failing on its
    // type.
    if (it == obj.end() || it->is_null()) return nullptr;
    return &*it;
}

// Each reader below fills *out with the member's value, or its empty value
// when it is missing, and returns false when it has another type.

bool read_text(const json &obj, const char *key, std::string *out) {
    out->clear();
    const json *v = member(obj, key);
    if (!v) return true;
    if (!v->is_string()) return false;
    *out = v->get_ref<const std::string &>();
    return true;
}

bool read_int(const json &obj, const char *key, long long *out) {
    *out = 0;
    const json *v = member(obj, key);
    if (!v) return true;
    // Only an integer passes: a number with a fraction, such as 1.5, fails the reader.
    if (!v->is_number_integer()) return false;
    *out = v->get<long long>();
    return true;
}

bool read_bool(const json &obj, const char *key, bool *out) {
    *out = false;
    const json *v = member(obj, key);
    if (!v) return true;
    if (!v->is_boolean()) return false;
    *out = v->get<bool>();
    return true;
}

bool read_object(const json &obj, const char *key, const json **out) {
    *out = &kEmptyObject;
    const json *v = member(obj, key);
    if (!v) return true;
    if (!v->is_object()) return false;
    *out = v;
    return true;
}

// A list of texts; podman gives an entrypoint as one text, empty for none.
bool read_texts(const json &obj, const char *key, std::vector<std::string> *out) {
    out->clear();
    const json *v = member(obj, key);
    if (!v) return true;
    if (v->is_string()) {
        // A non-empty text becomes one entry; an empty text gives no entries, the same as a
        // missing member.
        if (!v->get_ref<const std::string &>().empty()) out->push_back(v->get<std::string>());
        return true;
    }
    if (!v->is_array()) return false;
    for (const json &item : *v) {
        if (!item.is_string()) return false;
        out->push_back(item.get<std::string>());
    }
    return true;
}

bool read_time(const json &obj, const char *key, std::string *out) {
    std::string raw;
    // An empty text stays empty without parsing; any other text must convert, or the reader fails.
    return read_text(obj, key, &raw) && (raw.empty() ? (out->clear(), true) : utc_time_text(raw, out));
}

// c is the template's object (kInspectFormat); its state, policy,
// network and check are the engine's own objects.

bool read_state(const json &c, inspect_details *d) {
    const json *state = nullptr;
    const json *policy = nullptr;
    bool ok = read_object(c, "st", &state) && read_object(c, "rp", &policy);
    if (!ok) return false;
    // rc is read from the template's object itself, not from the state.
    ok = read_text(*state, "Status", &d->status) && read_int(*state, "ExitCode", &d->exit_code) &&
         read_text(*state, "Error", &d->error) && read_bool(*state, "OOMKilled", &d->oom_killed) &&
         read_time(*state, "StartedAt", &d->started_at) && read_time(*state, "FinishedAt", &d->finished_at) &&
         read_int(c, "rc", &d->restart_count) && read_text(*policy, "Name", &d->restart_policy) &&
         read_int(*policy, "MaximumRetryCount", &d->restart_max_retries);
    // An empty policy name reads as "no". This runs even when a read above failed, and the result
    // stays false then.
    if (d->restart_policy.empty()) d->restart_policy = "no";
    return ok;
}

bool read_health(const json &c, inspect_details *d) {
    const json *state = nullptr;
    const json *health = nullptr;
    const json *check = nullptr;
    if (!read_object(c, "st", &state) || !read_object(*state, "Health", &health) || !read_object(c, "hc", &check))
        return false;
    if (!read_text(*health, "Status", &d->health_status) || !read_int(*health, "FailingStreak", &d->failing_streak))
        return false;
    d->health_log.clear();
    if (const json *log = member(*health, "Log")) {
        if (!log->is_array()) return false;
        // Keeps only the last kHealthRunsMax entries of the log by skipping the first size minus
        // kHealthRunsMax, or none when the log is no longer than that.
        const size_t skip = log->size() > kHealthRunsMax ? log->size() - kHealthRunsMax : 0;
        for (size_t i = skip; i < log->size(); ++i) {
            const json &item = (*log)[i];
            if (!item.is_object()) return false;
            health_run run;
            if (!read_time(item, "Start", &run.start) || !read_time(item, "End", &run.end) ||
                !read_int(item, "ExitCode", &run.exit_code) || !read_text(item, "Output", &run.output))
                return false;
            d->health_log.push_back(std::move(run));
        }
    }
    // The check's durations are stored as read. A missing check object gives zeros and an empty
    // test.
    return read_texts(*check, "Test", &d->check_test) && read_int(*check, "Interval", &d->check_interval_ns) &&
           read_int(*check, "Timeout", &d->check_timeout_ns) && read_int(*check, "Retries", &d->check_retries) &&
           read_int(*check, "StartPeriod", &d->check_start_period_ns);
}

bool read_setup(const json &c, inspect_details *d) {
    return read_text(c, "ci", &d->image) && read_text(c, "im", &d->image_id) && read_time(c, "cr", &d->created) &&
           read_texts(c, "ep", &d->entrypoint) && read_texts(c, "cm", &d->command) &&
           read_text(c, "wd", &d->working_dir) && read_text(c, "us", &d->user) && read_text(c, "hn", &d->hostname);
}

bool read_limits(const json &c, inspect_details *d) {
    long long quota = 0;
    long long period = 0;
    // All six limits must be integers or absent. Quota and period serve only the fallback below,
    // which runs when nano_cpus is 0. For example, quota 50000 over period 100000 gives 50000 *
    // 1000000000 / 100000 = 500000000.
    if (!read_int(c, "me", &d->memory) || !read_int(c, "sw", &d->memory_swap) || !read_int(c, "nc", &d->nano_cpus) ||
        !read_int(c, "pi", &d->pids) || !read_int(c, "cq", &quota) || !read_int(c, "cp", &period))
        return false;
    // --cpu-quota and --cpu-period set the same limit as --cpus.
    if (d->nano_cpus == 0 && quota > 0 && period > 0) d->nano_cpus = quota * 1000000000LL / period;
    if (d->pids < 0) d->pids = 0;  // docker's "unlimited"
    return true;
}

bool read_mounts(const json &c, inspect_details *d) {
    d->mounts.clear();
    const json *mounts = member(c, "mo");
    if (!mounts) return true;
    if (!mounts->is_array()) return false;
    for (const json &item : *mounts) {
        if (!item.is_object()) return false;
        mount_row row;
        bool rw = false;
        if (!read_text(item, "Type", &row.type) || !read_text(item, "Source", &row.source) ||
            !read_text(item, "Destination", &row.destination) || !read_bool(item, "RW", &rw))
            return false;
        // A missing RW reads as false, so such a mount is shown as read-only.
        row.read_only = !rw;
        d->mounts.push_back(std::move(row));
    }
    return true;
}

bool read_network(const json &c, inspect_details *d) {
    const json *settings = nullptr;
    const json *networks = nullptr;
    const json *ports = nullptr;
    if (!read_object(c, "ne", &settings) || !read_object(*settings, "Networks", &networks) ||
        !read_object(*settings, "Ports", &ports))
        return false;
    d->networks.clear();
    for (const auto &item : networks->items()) {
        network_row row;
        // Each network is a key of the Networks object, and its value must be an object whose
        // addresses are texts.
        row.name = item.key();
        if (!item.value().is_object() || !read_text(item.value(), "IPAddress", &row.ip_address) ||
            !read_text(item.value(), "Gateway", &row.gateway))
            return false;
        d->networks.push_back(std::move(row));
    }
    d->ports.clear();
    for (const auto &item : ports->items()) {
        const json &bindings = item.value();
        // A port with null or no bindings still gets one row with an empty host address and port.
        // Each binding of a published port gets a row of its own.
        if (bindings.is_null() || (bindings.is_array() && bindings.empty())) {
            d->ports.push_back(port_row{item.key(), "", ""});
            continue;
        }
        if (!bindings.is_array()) return false;
        for (const json &b : bindings) {
            port_row row;
            row.container_port = item.key();
            if (!b.is_object() || !read_text(b, "HostIp", &row.host_ip) || !read_text(b, "HostPort", &row.host_port))
                return false;
            d->ports.push_back(std::move(row));
        }
    }
    return true;
}

bool read_labels_env(const json &c, inspect_details *d) {
    const json *labels = nullptr;
    if (!read_object(c, "lb", &labels)) return false;
    d->labels.clear();
    d->compose_project.clear();
    d->compose_service.clear();
    // Labels come in the json object's key order. The two compose labels are copied out and also
    // stay in labels.
    for (const auto &item : labels->items()) {
        if (!item.value().is_string()) return false;
        const std::string &value = item.value().get_ref<const std::string &>();
        if (item.key() == "com.docker.compose.project") d->compose_project = value;
        if (item.key() == "com.docker.compose.service") d->compose_service = value;
        d->labels.emplace_back(item.key(), value);
    }
    std::vector<std::string> env;
    if (!read_texts(c, "ev", &env)) return false;
    d->env_names.clear();
    // Only names are kept: the text before the first "=", or the whole entry when it has none.
    // Values are never stored.
    for (const std::string &entry : env) d->env_names.push_back(entry.substr(0, entry.find('=')));
    return true;
}

}  // namespace

bool utc_time_text(const std::string &time, std::string *out) {
    utc_instant at;
    if (!parse_rfc3339(time, &at)) return false;
    // Checked only after a successful parse, so a date of 0001-01-01 reads as no time instead of
    // being formatted.
    if (time.compare(0, 10, "0001-01-01") == 0) {
        out->clear();
        return true;
    }
    char text[kRfc3339MillisSize];
    // A failed format into the fixed buffer fails the reader.
    if (!format_rfc3339_millis(at.seconds, at.nanos, text)) return false;
    *out = text;
    return true;
}

bool parse_inspect_details(const char *text, size_t length, inspect_details *out) {
    // json escapes a NUL byte; a raw one is not the template's output.
    if (!text || std::memchr(text, '\0', length)) return false;
    // Parsing without exceptions returns a discarded value on bad JSON, which is checked next.
    const json c = json::parse(text, text + length, nullptr, false);
    if (c.is_discarded() || !c.is_object()) return false;
    if (!read_text(c, "id", &out->id) || !read_text(c, "nm", &out->name)) return false;
    // Drops one leading "/" from the name.
    if (!out->name.empty() && out->name[0] == '/') out->name.erase(0, 1);
    // Sections run left to right and stop at the first failure, which leaves the later fields of
    // *out as they were.
    return read_state(c, out) && read_health(c, out) && read_setup(c, out) && read_limits(c, out) &&
           read_mounts(c, out) && read_network(c, out) && read_labels_env(c, out);
}

bool parse_inspect_list(const char *text, size_t length, std::vector<inspect_details> *out) {
    out->clear();
    if (!text) return false;
    const char *const end = text + length;
    for (const char *line = text; line < end;) {
        const char *feed = static_cast<const char *>(std::memchr(line, '\n', static_cast<size_t>(end - line)));
        const char *stop = feed ? feed : end;
        // Empty lines, including those between repeated line feeds, add no element.
        if (stop > line) {
            out->emplace_back();
            // On failure the list keeps the elements parsed so far, plus the partly filled one
            // that failed.
            if (!parse_inspect_details(line, static_cast<size_t>(stop - line), &out->back())) return false;
        }
        line = stop + 1;
    }
    return true;
}
