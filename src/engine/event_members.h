#pragma once

#include <cstddef>
#include <string_view>

// The members of an engine's event line that the events action reads, and
// a quick reader of them for the lines engines print: JSON of printable
// ASCII without escapes. A day of a crash loop is thousands of such lines,
// and building a whole JSON document of each cost several times what
// reading them once does.

// One member's value as the events action needs it.
struct event_member {
    enum class kind { absent, text, integer, object, other };
    kind is = kind::absent;
    std::string_view text;  // kind::text: the text, as the line holds it
    long long number = 0;   // kind::integer
};

// The members read, where they stand:
//   docker: {"Type","Action","Actor":{"ID","Attributes":{"name","exitCode"}},
//            "time","timeNano"}
//   podman: {"Type","ID","Name","Status","Time","ContainerExitCode",
//            "health_status"}
// `actor` and `attributes` say whether those members are objects (`other`
// when they are present but not objects); the members under them are read
// only from an object. Other members' values are never `object`.
struct event_members {
    event_member type, action, status, id, name, time, health_status, container_exit_code, time_nano, time_seconds;
    event_member::kind actor = event_member::kind::absent;
    event_member actor_id;
    event_member::kind attributes = event_member::kind::absent;
    event_member attribute_name, attribute_exit_code;
};

// Reads line (length bytes) into *members when it is one JSON object whose
// texts are printable ASCII without escapes, whose numbers are whole and
// within a long long, nested at most 32 deep, with no member read above
// named twice where it is read. Returns false for anything else, valid JSON or
// not: the caller reads such a line with a full JSON parser. Texts point
// into line.
bool read_plain_event_members(const char *line, size_t length, event_members *members);
