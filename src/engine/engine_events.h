#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

// The container events an engine printed, one JSON object a line, read into
// one vocabulary for docker and podman alike.

// Most events one reply carries: the newest ones.
constexpr size_t kMaxEvents = 1000;
// Characters of a container id that an event names it by.
constexpr size_t kEventIdLength = 12;

// One event. The action is one word for both engines: docker's "die" and
// podman's "died" are "die", docker's "destroy" and podman's "remove" are
// "destroy", and a health change is "health_status" with its status in
// `health` (docker's "health_status: unhealthy", podman's "health_status"
// with a "health_status" member). Any other action is the engine's word up
// to its first colon, so that docker's details after it (a command line)
// never leave the program.
struct engine_event {
    long long time_ns = 0;  // nanoseconds since 1970, UTC: 1970 to 2262
    std::string id;         // the container id's first 12 characters
    std::string name;       // the container's name, empty when the event lacks it
    std::string action;
    int exit_code = -1;  // the exit code of a "die" or of podman's "exec_died", -1 where the event has none
    std::string health;  // the status of a "health_status", empty otherwise
};

// What one engine output holds: the events kept, newest first, at most
// kMaxEvents; whether older ones were left out for that cap; and how many
// lines were not events (not JSON, not an object, or without an id, an
// action or a time, or with a time before 1970 or after 2262, which no
// event of the reply can carry).
struct event_batch {
    std::vector<engine_event> events;
    bool more = false;
    long long skipped = 0;
};

// Reads one line of engine output (length bytes, no line feed) into *event.
// Returns false, leaving *event unspecified, when it is not a container
// event of either engine's JSON form. Throws std::bad_alloc when memory
// runs out.
bool parse_engine_event(const char *line, size_t length, engine_event *event);

// Reads an engine's output a line at a time, as the engine prints it, into
// an event_batch: every line through parse_engine_event; empty lines and
// lines of blanks are neither events nor skipped. Events later than
// until_ns are left out (podman reads its log without an end time), as are
// the engine's exec events (docker runs each health check as three of
// them, podman as two: they would crowd out the rest) and a health status
// that repeats the container's previous one (podman repeats it at every
// check; docker reports only changes). Events of the same nanosecond keep
// the engine's order.
struct event_line_reader;

class event_collector {
public:
    explicit event_collector(long long until_ns);
    ~event_collector();
    event_collector(const event_collector &) = delete;
    event_collector &operator=(const event_collector &) = delete;

    // One line (length bytes, no line feed; a CR before it already gone).
    // Throws std::bad_alloc when memory runs out; what was read stays.
    void add_line(const char *line, size_t length);

    // Hands over the events of every line so far, newest first, cut to
    // kMaxEvents; the collector starts again empty. Throws std::bad_alloc
    // when memory runs out.
    event_batch finish();

private:
    long long until_ns_;
    std::unique_ptr<event_line_reader> reader_;  // its buffers serve every line
    std::vector<engine_event> all_;
    long long skipped_ = 0;
};
