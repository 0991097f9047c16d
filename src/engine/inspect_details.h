#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

// What the inspect action tells of one container, read from the engine's
// `inspect --type container --format kInspectFormat` output and the same
// for docker and podman.
// Every member has a value: a text the engine left out is empty, a number
// it left out is 0, a list it left out is empty. Times are RFC 3339 in UTC
// with milliseconds ("2026-12-13T09:25:44.424Z"), or empty where the engine
// gives none (its zero time, 0001-01-01).

// The template hullmon hands the engine's `inspect --format`: it picks out
// what the details read and nothing else, so that the engine itself never
// prints an environment value, to hullmon or to anyone the sudo rules let
// run this command line (deploy/sudoers/, which spell it out). Config.Env
// comes back as names alone: each entry is split on "=" and only its first
// piece is kept. Left out as well: podman's CreateCommand (its -e options
// hold values), the log driver's options and every other member of Config
// and HostConfig that the details do not read.
//
// It prints one JSON object on one line for each container named, and
// never a raw line feed (`json` escapes every text). Its members have
// names of two letters, because sudo takes a rule's pattern of arguments
// only up to 1024 characters and the rules spell this template out whole:
//   id  Id              st  State (whole)     mo  Mounts
//   nm  Name            rc  RestartCount      ne  NetworkSettings (whole)
//   cr  Created         im  Image (its id)
//   from HostConfig: rp RestartPolicy, me Memory, sw MemorySwap,
//     nc NanoCpus, pi PidsLimit, cq CpuQuota, cp CpuPeriod;
//   from Config: ci Image, ep Entrypoint, cm Cmd, wd WorkingDir, us User,
//     hn Hostname, lb Labels, hc Healthcheck, ev the names of Env.
//
// Docker Engine 20.10+ and podman 4.3+ both run it. Docker's client cannot
// run it on its own types (NanoCpus is NanoCPUs there) and runs it on the
// engine's JSON, as maps whose missing keys are errors: Healthcheck, which
// that JSON leaves out for a container without a check, is read there with
// `index`, chosen by the type's first letter ("m" for a map). podman runs
// it on its types, whose names these are but for ID, which podman takes in
// the one spelling {{.Id}}: so the id stands bare between quotes, hex
// either way.
inline constexpr char kInspectFormat[] =
    R"({"id":"{{.Id}}","nm":{{json .Name}},"cr":{{json .Created}},"im":{{json .Image}},)"
    R"("rc":{{json .RestartCount}},"st":{{json .State}},"mo":{{json .Mounts}},"ne":{{json .NetworkSettings}})"
    R"({{with .HostConfig}},"rp":{{json .RestartPolicy}},"me":{{json .Memory}},"sw":{{json .MemorySwap}},)"
    R"("nc":{{json .NanoCpus}},"pi":{{json .PidsLimit}},"cq":{{json .CpuQuota}},"cp":{{json .CpuPeriod}}{{end}})"
    R"({{with .Config}},"ci":{{json .Image}},"ep":{{json .Entrypoint}},"cm":{{json .Cmd}},)"
    R"("wd":{{json .WorkingDir}},"us":{{json .User}},"hn":{{json .Hostname}},"lb":{{json .Labels}},)"
    R"("hc":{{if eq (printf "%.1T" .) "m"}}{{json (index . "Healthcheck")}}{{else}}{{json .Healthcheck}}{{end}},)"
    R"("ev":[{{range $i,$e:=.Env}}{{if $i}},{{end}}{{json (index (split $e "=") 0)}}{{end}}]{{end}}})";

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

// Reads what kInspectFormat printed for one container: the `length`
// bytes at text hold exactly one JSON object (its line feed may follow).
// Returns false, and leaves *out unspecified, when they are not JSON, not
// one object, or a member the reply uses has a type other than the
// engine's (a time that is not RFC 3339 included); a member that is
// missing or null takes its empty value. Throws std::bad_alloc when
// memory runs out.
bool parse_inspect_details(const char *text, size_t length, inspect_details *out);

// Reads what kInspectFormat printed for many containers: the `length`
// bytes at text hold one object a line (empty lines skipped), each read as
// parse_inspect_details reads its one, in the engine's order. Returns
// false, with *out unspecified, when one line cannot be read: a reply holds
// every container the engine described or none. Throws std::bad_alloc
// when memory runs out.
bool parse_inspect_list(const char *text, size_t length, std::vector<inspect_details> *out);

// Normalises an RFC 3339 time with any offset and up to nanoseconds into
// UTC with milliseconds ("2026-12-13T09:25:44.424Z"), cutting, never
// rounding. The zero time of the engines (year 1) gives "". Returns false
// for a text that is not such a time.
bool utc_time_text(const std::string &time, std::string *out);
