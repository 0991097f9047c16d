/*
 * Turns recorded events into system-log lines through say_. take files each event by container id:
 * stops in last_stop_, memory kills in oom_ and oom_due_, and deaths in pending_ for kSettleNs, so
 * that a stop coming after a death can still cancel it. tick then says what has settled and folds
 * repeated deaths per id in loops_. next_tick_ms tells the caller when tick next has work. Event
 * times are compared with event times, and due times with `now`.
 */
#include "recorder/alerts.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <iterator>
#include <vector>

namespace {

// text with every byte outside "!".."~" but the space as \xHH, and a
// backslash too, at most `max` bytes of it.
std::string safe(const std::string &text, size_t max) {
    // Each escaped byte takes four characters, for example "a\nb" becomes "a\x0ab". max limits the
    // input bytes read, so the result can reach four times max.
    std::string out;
    for (size_t i = 0; i < text.size() && i < max; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < ' ' || c > '~' || c == '\\') {
            char piece[5];
            std::snprintf(piece, sizeof piece, "\\x%02x", c);
            out += piece;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string who(const record_event &e) {
    const std::string id = e.id.substr(0, 12);
    return "container " + safe(e.name.empty() ? std::string("-") : e.name, 200) + " (" + safe(id, 12) + ")";
}

}  // namespace

void alerts::take(const record_event &e, long long now) {
    if (e.action == "kill" || e.action == "stop") {
        last_stop_[e.id] = e.time_ns;
        // podman tells of the stop after the death it caused.
        auto p = pending_.find(e.id);
        // Only a death still pending, and at most kSettleNs before the stop by engine time, is
        // withdrawn.
        if (p != pending_.end() && e.time_ns - p->second.death.time_ns <= kSettleNs) pending_.erase(p);
        return;
    }
    if (e.action == "oom") {
        oom_[e.id] = e;
        // If no death takes it within kSettleNs, tick says it on its own line.
        oom_due_[e.id] = now + kSettleNs;
        return;
    }
    if (e.action == "health_status") {
        if (e.health != "unhealthy") return;
        std::string line = who(e) + " is unhealthy";
        if (!e.output.empty()) {
            std::string output = e.output;
            while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
            if (!output.empty()) line += ": " + safe(output, kOutputMax);
        }
        say_(line);
        return;
    }
    if (e.action != "die") return;
    auto stop = last_stop_.find(e.id);
    // Example: a kill at 100 s and a die at 130 s are 30 s apart, within kStopLeadNs, so the death
    // is dropped together with any memory kill waiting for it.
    if (e.stop || (stop != last_stop_.end() && e.time_ns - stop->second <= kStopLeadNs)) {
        oom_.erase(e.id);
        oom_due_.erase(e.id);
        return;
    }
    pending_death d;
    d.death = e;
    d.due = now + kSettleNs;
    // The memory kill joins the death's line, and its own due time is dropped so tick does not say
    // it twice.
    d.oom = oom_.erase(e.id) > 0;
    oom_due_.erase(e.id);
    // A death still waiting is said first: each death counts.
    auto old = pending_.find(e.id);
    if (old != pending_.end()) say_death(old->second, now);
    pending_[e.id] = d;
}

void alerts::say_death(const pending_death &d, long long now) {
    const record_event &e = d.death;
    auto loop = loops_.find(e.id);
    // Inside an open window the death is only counted; tick reports the count when the window
    // ends.
    if (loop != loops_.end() && now < loop->second.ends) {
        ++loop->second.deaths;
        loop->second.last_code = e.exit_code;
        return;
    }
    std::string line = who(e) + " died";
    if (e.exit_code >= 0) line += " with exit code " + std::to_string(e.exit_code);
    if (d.oom) line += ": killed at its memory limit";
    say_(line);
    loop_window w;
    w.name = e.name;
    // The death said here counts as the window's first. tick stays silent at the end unless more
    // deaths came.
    w.ends = now + kFoldNs;
    w.deaths = 1;
    w.opened_by_line = true;
    w.last_code = e.exit_code;
    loops_[e.id] = w;
}

void alerts::tick(long long now) {
    // A stop too long ago makes no death deliberate any more.
    for (auto it = last_stop_.begin(); it != last_stop_.end();)
        it = now - it->second > 2 * kStopLeadNs ? last_stop_.erase(it) : std::next(it);
    // A window that is over is closed first, so that a death after it
    // opens the next one.
    for (auto it = loops_.begin(); it != loops_.end();) {
        loop_window &w = it->second;
        if (now < w.ends) {
            ++it;
            continue;
        }
        // Example: a window opened by a line with deaths 4 says "died 4 times", then reopens with
        // 0 deaths. If that next window ends still at 0, it is erased.
        const int said = w.opened_by_line ? 1 : 0;
        if (w.deaths <= said) {
            it = loops_.erase(it);
            continue;
        }
        // A bare event carrying only id and name, so who can name the container.
        record_event e;
        e.id = it->first;
        e.name = w.name;
        std::string line =
            who(e) + " died " + std::to_string(w.deaths) + (w.deaths == 1 ? " time" : " times") + " in 5 minutes";
        if (w.last_code >= 0) line += " (last exit code " + std::to_string(w.last_code) + ")";
        say_(line);
        w.ends = now + kFoldNs;
        w.deaths = 0;
        w.opened_by_line = false;
        ++it;
    }
    // Deaths that settled together are said in the order they happened.
    std::vector<pending_death> due;
    for (auto it = pending_.begin(); it != pending_.end();) {
        if (now < it->second.due) {
            ++it;
            continue;
        }
        due.push_back(it->second);
        it = pending_.erase(it);
    }
    // Sorted by engine time. The stable sort keeps the map's id order for equal times.
    std::stable_sort(due.begin(), due.end(),
                     [](const pending_death &a, const pending_death &b) { return a.death.time_ns < b.death.time_ns; });
    for (const pending_death &d : due) say_death(d, now);
    for (auto it = oom_due_.begin(); it != oom_due_.end();) {
        if (now < it->second) {
            ++it;
            continue;
        }
        say_(who(oom_[it->first]) + ": a process was killed at its memory limit");
        oom_.erase(it->first);
        it = oom_due_.erase(it);
    }
}

int alerts::next_tick_ms(long long now) const {
    long long first = LLONG_MAX;
    for (const auto &p : pending_) first = std::min(first, p.second.due);
    for (const auto &o : oom_due_) first = std::min(first, o.second);
    for (const auto &l : loops_) first = std::min(first, l.second.ends);
    if (first == LLONG_MAX) return -1;
    if (first <= now) return 0;
    // Rounds up so tick is not woken early: a due time 1.5 ms away gives 2.
    const long long ms = (first - now + 999999) / 1000000;
    return ms > INT_MAX ? INT_MAX : static_cast<int>(ms);
}
