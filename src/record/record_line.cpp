#include "record/record_line.h"

#include <climits>
#include <cstring>
#include <nlohmann/json.hpp>

namespace {

using nlohmann::json;

// The record's lines are written by this program alone, so a reader may
// take "t" as the first member; nlohmann's ordered_json keeps it there.
using ordered = nlohmann::ordered_json;

std::string dump_line(const ordered &object) {
    std::string line = object.dump(-1, ' ', false, json::error_handler_t::replace);
    line.push_back('\n');
    return line;
}

bool text_member(const json &obj, const char *key, std::string *out) {
    auto it = obj.find(key);
    if (it == obj.end()) return true;
    if (!it->is_string()) return false;
    *out = it->get<std::string>();
    return true;
}

bool integer_member(const json &obj, const char *key, long long *out) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_number_integer()) return false;
    *out = it->get<long long>();
    return true;
}

// The members both kinds share: a time, and an id of at least 12
// characters, the shortest the engines name a container by.
bool common_members(const json &obj, long long *time_ns, std::string *id, std::string *name) {
    return obj.is_object() && integer_member(obj, "t", time_ns) && text_member(obj, "id", id) && id->size() >= 12 &&
           text_member(obj, "name", name);
}

// Reads the one form event_line writes, left to right, without a document:
// members in its order, no blanks, texts of printable ASCII with the
// escapes the writer makes, whole numbers without a sign. Any step that
// finds something else fails, and the caller reads the line with the full
// parser instead; so a line of this form reads exactly as that parser
// reads it, only faster, and every other line reads as before.
class fixed_form {
public:
    fixed_form(const char *line, size_t length) : at_(line), end_(line + length) {}

    // Takes `text` when the line goes on with it.
    template <size_t N>
    bool literal(const char (&text)[N]) {
        constexpr size_t n = N - 1;
        if (static_cast<size_t>(end_ - at_) < n || std::memcmp(at_, text, n) != 0) return false;
        at_ += n;
        return true;
    }

    // A whole number within a long long: 1 to 19 digits, no leading zero.
    bool number(long long *out) {
        const char *start = at_;
        unsigned long long value = 0;
        while (at_ < end_ && *at_ >= '0' && *at_ <= '9' && at_ - start < 19)
            value = value * 10 + static_cast<unsigned>(*at_++ - '0');
        const size_t digits = static_cast<size_t>(at_ - start);
        if (!digits || (digits > 1 && *start == '0') || (at_ < end_ && *at_ >= '0' && *at_ <= '9') ||
            value > static_cast<unsigned long long>(LLONG_MAX))
            return false;
        *out = static_cast<long long>(value);
        return true;
    }

    // A text in double quotes: printable ASCII, and the escapes \" \\ \/
    // \b \f \n \r \t and \u00XX below 0x80, which is all the writer makes
    // of ASCII. A byte beyond ASCII (UTF-8 the full parser checks) fails.
    bool text(std::string *out) {
        if (at_ == end_ || *at_ != '"') return false;
        ++at_;
        out->clear();
        for (;;) {
            const char *plain = at_;
            while (at_ < end_ && plain_byte(*at_)) ++at_;
            out->append(plain, static_cast<size_t>(at_ - plain));
            if (at_ == end_) return false;
            if (*at_ == '"') {
                ++at_;
                return true;
            }
            if (*at_ != '\\' || end_ - at_ < 2) return false;
            const char kind = at_[1];
            at_ += 2;
            switch (kind) {
                case '"': out->push_back('"'); break;
                case '\\': out->push_back('\\'); break;
                case '/': out->push_back('/'); break;
                case 'b': out->push_back('\b'); break;
                case 'f': out->push_back('\f'); break;
                case 'n': out->push_back('\n'); break;
                case 'r': out->push_back('\r'); break;
                case 't': out->push_back('\t'); break;
                case 'u': {
                    if (end_ - at_ < 4 || at_[0] != '0' || at_[1] != '0') return false;
                    const int high = hex_digit(at_[2]), low = hex_digit(at_[3]);
                    if (high < 0 || high > 7 || low < 0) return false;
                    out->push_back(static_cast<char>(high * 16 + low));
                    at_ += 4;
                    break;
                }
                default: return false;
            }
        }
    }

    bool at_end() const { return at_ == end_; }

private:
    // Printable ASCII but the quote and the backslash: what a text holds
    // as it is.
    static bool plain_byte(char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    const char *at_;
    const char *end_;
};

// An event line of event_line's own form into *out; false (with *out
// unspecified) for any line of another form, valid or not.
bool read_fixed_event(const char *line, size_t length, record_event *out) {
    fixed_form f(line, length);
    record_event &e = *out;
    long long code = -1;
    if (!f.literal("{\"t\":") || !f.number(&e.time_ns) || !f.literal(",\"id\":") || !f.text(&e.id) ||
        !f.literal(",\"name\":") || !f.text(&e.name) || !f.literal(",\"action\":") || !f.text(&e.action))
        return false;
    if (f.literal(",\"exit_code\":") && !f.number(&code)) return false;
    e.stop = f.literal(",\"stop\":true");
    e.health.clear();
    e.output.clear();
    if (f.literal(",\"health\":") && !f.text(&e.health)) return false;
    if (f.literal(",\"output\":") && !f.text(&e.output)) return false;
    if (!f.literal("}") || !f.at_end() || e.id.size() < 12 || e.action.empty() || code > 255) return false;
    e.exit_code = static_cast<int>(code);
    return true;
}

}  // namespace

std::string event_line(const record_event &e) {
    ordered o;
    o["t"] = e.time_ns;
    o["id"] = e.id;
    o["name"] = e.name;
    o["action"] = e.action;
    if (e.exit_code >= 0) o["exit_code"] = e.exit_code;
    if (e.stop) o["stop"] = true;
    if (!e.health.empty()) o["health"] = e.health;
    if (!e.output.empty()) o["output"] = e.output;
    return dump_line(o);
}

std::string capture_line(const record_capture &c) {
    ordered o;
    o["t"] = c.time_ns;
    o["id"] = c.id;
    o["name"] = c.name;
    o["until"] = c.until;
    o["text"] = c.text;
    return dump_line(o);
}

bool parse_event_line(const char *line, size_t length, record_event *out) {
    // The record's own lines, nearly all of them, without a document: a
    // week's record is read at every events request.
    if (read_fixed_event(line, length, out)) return true;
    const json obj = json::parse(line, line + length, nullptr, false);
    *out = record_event();
    if (obj.is_discarded() || !common_members(obj, &out->time_ns, &out->id, &out->name)) return false;
    if (!text_member(obj, "action", &out->action) || out->action.empty()) return false;
    long long code = -1;
    if (obj.contains("exit_code") && (!integer_member(obj, "exit_code", &code) || code < 0 || code > 255)) return false;
    out->exit_code = static_cast<int>(code);
    auto stop = obj.find("stop");
    out->stop = stop != obj.end() && stop->is_boolean() && stop->get<bool>();
    return text_member(obj, "health", &out->health) && text_member(obj, "output", &out->output);
}

bool parse_capture_line(const char *line, size_t length, record_capture *out) {
    const json obj = json::parse(line, line + length, nullptr, false);
    *out = record_capture();
    if (obj.is_discarded() || !common_members(obj, &out->time_ns, &out->id, &out->name)) return false;
    return integer_member(obj, "until", &out->until) && obj.contains("text") && text_member(obj, "text", &out->text);
}

bool line_time(const char *line, size_t length, long long *time_ns) {
    static const char kLead[] = "{\"t\":";
    const size_t lead = sizeof kLead - 1;
    if (length <= lead || std::memcmp(line, kLead, lead) != 0) return false;
    long long value = 0;
    size_t i = lead;
    for (; i < length && line[i] >= '0' && line[i] <= '9' && i < lead + 19; ++i) value = value * 10 + (line[i] - '0');
    if (i == lead || i >= length || (line[i] != ',' && line[i] != '}')) return false;
    *time_ns = value;
    return true;
}
