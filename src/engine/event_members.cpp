/*
 * Checks one line as a single JSON object of a narrow form and records the few members the events
 * action reads, returning false so the caller can fall back to a full parser.
 * read_plain_event_members walks the line once through read_object, handing each member name to a
 * lambda. The top-level lambda routes "Actor" to the actor lambda, and that one routes
 * "Attributes" to the attributes lambda. Every other value goes through read_value, which checks
 * it and drops it. Texts are string_views into the line, so the line must outlive the result.
 */
#include "engine/event_members.h"

#include <climits>

namespace {

// Deepest nesting that read_object and read_array accept. The top object is depth 0 and each value
// inside a container is one more, so a container opening above depth 32 makes the whole line fail
// instead of recursing further.
constexpr int kMaxDepth = 32;

// A place in the line. Every reader below moves it past what it read, and
// returns false for anything it does not read as plain JSON.
struct cursor {
    const char *p;
    const char *end;
};

void skip_blanks(cursor &c) {
    while (c.p < c.end && (*c.p == ' ' || *c.p == '\t' || *c.p == '\n' || *c.p == '\r')) ++c.p;
}

bool at(const cursor &c, char ch) { return c.p < c.end && *c.p == ch; }

// A text of printable ASCII without escapes, from its opening quote.
bool read_text(cursor &c, std::string_view *out) {
    // Skips the opening quote. A text fails if it holds an escape, a control byte, DEL or any byte
    // above 0x7e, or if it has no closing quote before end.
    const char *start = ++c.p;
    for (; c.p < c.end; ++c.p) {
        const unsigned char ch = static_cast<unsigned char>(*c.p);
        if (ch == '"') {
            *out = std::string_view(start, static_cast<size_t>(c.p - start));
            ++c.p;
            return true;
        }
        if (ch == '\\' || ch < 0x20 || ch > 0x7e) return false;
    }
    return false;
}

// A whole number: "-"? then "0" or digits not starting with 0, with no
// fraction or exponent after it, from -(2^63 - 1) to 2^63 - 1 (Docker
// Engine's nanoseconds take 19 digits).
bool read_integer(cursor &c, long long *out) {
    const bool negative = at(c, '-');
    if (negative) ++c.p;
    unsigned long long value = 0;
    if (at(c, '0')) {
        ++c.p;
    } else {
        const char *first = c.p;
        for (; c.p < c.end && *c.p >= '0' && *c.p <= '9'; ++c.p) {
            const unsigned digit = static_cast<unsigned>(*c.p - '0');
            // Checked before multiplying. With value 922337203685477580 the digit 7 still fits and
            // gives LLONG_MAX, while 8 fails, so the magnitude never exceeds LLONG_MAX and -2^63
            // is refused.
            if (value > (static_cast<unsigned long long>(LLONG_MAX) - digit) / 10) return false;
            value = value * 10 + digit;
        }
        // A bare "-", or any byte that starts no JSON value, ends here with no digits read.
        if (c.p == first) return false;
    }
    // A digit after a lone "0" is a leading zero, as in "01". A fraction or exponent makes the
    // number not whole, so the read fails rather than stopping short.
    if (at(c, '.') || at(c, 'e') || at(c, 'E') || (c.p < c.end && *c.p >= '0' && *c.p <= '9')) return false;
    *out = negative ? -static_cast<long long>(value) : static_cast<long long>(value);
    return true;
}

bool read_word(cursor &c, std::string_view word) {
    if (static_cast<size_t>(c.end - c.p) < word.size() || std::string_view(c.p, word.size()) != word) return false;
    c.p += word.size();
    return true;
}

bool read_value(cursor &c, int depth, event_member *out);

// An object from its "{": each member's name and value go to
// member(name, cursor, depth), which reads the value.
template <class Member>
bool read_object(cursor &c, int depth, Member member) {
    // Checked before consuming "{", so a too-deep object fails without being read.
    if (depth > kMaxDepth) return false;
    ++c.p;
    skip_blanks(c);
    if (at(c, '}')) {
        ++c.p;
        return true;
    }
    for (;;) {
        std::string_view name;
        // Member names follow the same rules as texts, so an escaped name fails the line too.
        if (!at(c, '"') || !read_text(c, &name)) return false;
        skip_blanks(c);
        if (!at(c, ':')) return false;
        ++c.p;
        skip_blanks(c);
        // The callback both reads the value and decides where it goes; if it returns false, the
        // whole read ends.
        if (!member(name, c, depth + 1)) return false;
        skip_blanks(c);
        if (at(c, ',')) {
            ++c.p;
            skip_blanks(c);
        } else if (at(c, '}')) {
            ++c.p;
            return true;
        } else {
            return false;
        }
    }
}

bool read_array(cursor &c, int depth) {
    if (depth > kMaxDepth) return false;
    ++c.p;
    skip_blanks(c);
    if (at(c, ']')) {
        ++c.p;
        return true;
    }
    for (;;) {
        if (!read_value(c, depth + 1, nullptr)) return false;
        skip_blanks(c);
        if (at(c, ',')) {
            ++c.p;
            skip_blanks(c);
        } else if (at(c, ']')) {
            ++c.p;
            return true;
        } else {
            return false;
        }
    }
}

// Any value; what it is goes to *out when out is not null.
bool read_value(cursor &c, int depth, event_member *out) {
    event_member value;
    if (c.p >= c.end) return false;
    switch (*c.p) {
        case '"':
            if (!read_text(c, &value.text)) return false;
            value.is = event_member::kind::text;
            break;
        case '{':
            // Members of objects that no lambda asks for are checked at their depth and dropped.
            if (!read_object(c, depth, [](std::string_view, cursor &in, int d) { return read_value(in, d, nullptr); }))
                return false;
            value.is = event_member::kind::other;
            break;
        case '[':
            if (!read_array(c, depth)) return false;
            value.is = event_member::kind::other;
            break;
        case 't':
        case 'f':
        case 'n':
            // Only a full word counts: "tru" fails, and "truex" fails later when the caller finds
            // no comma or closing brace after "true".
            if (!read_word(c, "true") && !read_word(c, "false") && !read_word(c, "null")) return false;
            value.is = event_member::kind::other;
            break;
        default:
            if (!read_integer(c, &value.number)) return false;
            value.is = event_member::kind::integer;
    }
    if (out) *out = value;
    return true;
}

// The value of a member read above, into *slot; a second one of the same
// name is left to the full parser.
bool read_once(cursor &c, int depth, event_member *slot) {
    // A repeated member that is read here fails the line, because its slot is no longer absent.
    if (slot->is != event_member::kind::absent) return false;
    return read_value(c, depth, slot);
}

// A member that may be an object whose own members go to `inner`.
template <class Inner>
bool read_nested(cursor &c, int depth, event_member::kind *kind, Inner inner) {
    // The same holds for a repeated Actor or Attributes. A value that is not an object is still
    // checked and marked other, and the members under it stay absent.
    if (*kind != event_member::kind::absent) return false;
    if (at(c, '{')) {
        *kind = event_member::kind::object;
        return read_object(c, depth, inner);
    }
    *kind = event_member::kind::other;
    return read_value(c, depth, nullptr);
}

}  // namespace

bool read_plain_event_members(const char *line, size_t length, event_members *members) {
    event_members &m = *members;
    // Resets every slot to absent, which read_once and read_nested rely on to spot repeats.
    m = event_members();
    cursor c{line, line + length};
    skip_blanks(c);
    if (!at(c, '{')) return false;
    auto attributes = [&m](std::string_view name, cursor &in, int depth) {
        if (name == "name") return read_once(in, depth, &m.attribute_name);
        if (name == "exitCode") return read_once(in, depth, &m.attribute_exit_code);
        return read_value(in, depth, nullptr);
    };
    auto actor = [&](std::string_view name, cursor &in, int depth) {
        if (name == "ID") return read_once(in, depth, &m.actor_id);
        if (name == "Attributes") return read_nested(in, depth, &m.attributes, attributes);
        return read_value(in, depth, nullptr);
    };
    auto top = [&](std::string_view name, cursor &in, int depth) {
        if (name == "Actor") return read_nested(in, depth, &m.actor, actor);
        event_member *slot = nullptr;
        if (name == "Type")
            slot = &m.type;
        else if (name == "Action")
            slot = &m.action;
        else if (name == "Status")
            slot = &m.status;
        else if (name == "ID")
            slot = &m.id;
        else if (name == "Name")
            slot = &m.name;
        else if (name == "Time")
            slot = &m.time;
        else if (name == "health_status")
            slot = &m.health_status;
        else if (name == "ContainerExitCode")
            slot = &m.container_exit_code;
        else if (name == "timeNano")
            slot = &m.time_nano;
        else if (name == "time")
            slot = &m.time_seconds;
        // Names match exactly, so "time" and "Time" fill different slots; an unknown name is only
        // checked.
        return slot ? read_once(in, depth, slot) : read_value(in, depth, nullptr);
    };
    if (!read_object(c, 0, top)) return false;
    skip_blanks(c);
    // Anything but blanks after the closing brace, such as a second object, fails the line.
    return c.p == c.end;
}
