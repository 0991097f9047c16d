#pragma once

#include <string>

// The record's two kinds of line, each one JSON object on one line. The
// record outlives the engine's memory of a container: what happened to it
// (an event) and the log lines it printed just before it died (a capture).
//
//   event:   {"t":1765618703317929747,"id":"<id>","name":"web1","action":"die","exit_code":3}
//            with "stop":true on a death the engine was asked for (a kill
//            came first), "health":"unhealthy" and "output":"<the check's
//            last output>" on a health change; "exit_code" only on a die.
//   capture: {"t":<the death's time>,"id":"<id>","name":"web1","until":1765618704,"text":"<lines>"}
//            where text is what `logs --tail 50 --until <until> --timestamps`
//            printed, each line led by the engine's timestamp.
//
// Texts the engine gave as bytes that are not UTF-8 are kept with U+FFFD in
// their place (Docker Engine's own log files do the same).

// One event of the record. Times are nanoseconds since 1970, UTC.
struct record_event {
    long long time_ns = 0;
    std::string id;      // the container id as the engine gave it (at least 12 characters)
    std::string name;    // empty when the event lacked it
    std::string action;  // die, oom, health_status, kill, restart
    int exit_code = -1;  // a die's exit code, -1 where there is none
    bool stop = false;   // a die that followed a kill: asked for, not a failure
    std::string health;  // a health_status's status
    std::string output;  // a health change's last check output
};

// The lines a container printed before one death.
struct record_capture {
    long long time_ns = 0;  // the death's time
    std::string id;
    std::string name;
    long long until = 0;  // Unix seconds: the capture's --until
    std::string text;     // the engine's output, with its timestamps
};

// The event or capture as one line of the record, line feed included.
std::string event_line(const record_event &e);
std::string capture_line(const record_capture &c);

// Reads one line (without its line feed) into *out. Returns false, leaving
// *out unspecified, for a line that is not an event (or capture) of the
// record's form: a torn or foreign line is skipped by every reader.
bool parse_event_line(const char *line, size_t length, record_event *out);
bool parse_capture_line(const char *line, size_t length, record_capture *out);

// The time of a record line of either kind, read from its leading "t"
// member without parsing the rest; false when it does not start so.
bool line_time(const char *line, size_t length, long long *time_ns);
