#pragma once

#include <string>
#include <utility>
#include <vector>

// What the inspect action tells of one container, read from the engine's
// `inspect --type container` output and the same for docker and podman.
// Every member has a value: a text the engine left out is empty, a number
// it left out is 0, a list it left out is empty. Times are RFC 3339 in UTC
// with milliseconds ("2026-12-13T09:25:44.424Z"), or empty where the engine
// gives none (its zero time, 0001-01-01).

// One run of the health check.
struct health_run {
    std::string start;
    std::string end;
    long long exit_code = 0;
    std::string output;  // as the engine kept it, trailing line feed and all
};

struct mount_row {
    std::string type;
    std::string source;
    std::string destination;
    bool read_only = false;
};

struct network_row {
    std::string name;
    std::string ip_address;
    std::string gateway;
};

// One port the container exposes: a row per host binding, one row with an
// empty host side for a port exposed but not published.
struct port_row {
    std::string container_port;  // "8080/tcp"
    std::string host_ip;
    std::string host_port;
};

// Most health-check runs kept: the newest ones.
constexpr size_t kHealthRunsMax = 5;

struct inspect_details {
    std::string id;
    std::string name;  // without docker's leading "/"

    // state
    std::string status;
    long long exit_code = 0;
    std::string error;
    bool oom_killed = false;
    std::string started_at;
    std::string finished_at;
    long long restart_count = 0;
    std::string restart_policy;  // "no", "always", "on-failure", ...; podman's empty name as "no"
    long long restart_max_retries = 0;

    // health: the status is empty when the container has no check
    std::string health_status;
    long long failing_streak = 0;
    std::vector<health_run> health_log;   // oldest first, at most kHealthRunsMax
    std::vector<std::string> check_test;  // ["CMD-SHELL", "..."]; empty without a check
    long long check_interval_ns = 0;
    long long check_timeout_ns = 0;
    long long check_retries = 0;
    long long check_start_period_ns = 0;

    // set-up
    std::string image;     // as the container was created from it
    std::string image_id;  // the engine's id of that image
    std::string created;
    std::vector<std::string> entrypoint;
    std::vector<std::string> command;
    std::string working_dir;
    std::string user;
    std::string hostname;

    // limits, 0 for none
    long long memory = 0;       // bytes
    long long memory_swap = 0;  // bytes, memory and swap together; -1 unlimited
    long long nano_cpus = 0;    // CPUs times 10^9
    long long pids = 0;

    std::vector<mount_row> mounts;      // in the engine's order
    std::vector<network_row> networks;  // by name
    std::vector<port_row> ports;        // by container port
    std::string compose_project;
    std::string compose_service;
    std::vector<std::pair<std::string, std::string>> labels;  // by name
    // The names of the environment variables, in the engine's order. Their
    // values are never kept: environments hold secrets.
    std::vector<std::string> env_names;
};

// Reads the engine's output: a JSON array holding exactly one container
// object. Returns false, and leaves *out unspecified, when the text is not
// JSON, is not such an array, or a member the reply uses has a type other
// than the engine's (a time that is not RFC 3339 included); a member that
// is missing or null takes its empty value.
bool parse_inspect_details(const char *text, inspect_details *out);

// Normalises an RFC 3339 time with any offset and up to nanoseconds into
// UTC with milliseconds ("2026-12-13T09:25:44.424Z"), cutting, never
// rounding. The zero time of the engines (year 1) gives "". Returns false
// for a text that is not such a time.
bool utc_time_text(const std::string &time, std::string *out);
