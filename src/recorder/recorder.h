#pragma once

#include <cstdio>
#include <string>

#include "engine/runtime.h"

// `hullmon --record`: follows the engine's container events and keeps what
// matters in the record (record/record_file.h), past the engine's memory,
// an engine restart and a container's removal:
//
//   - deaths with their exit code, memory kills, health changes, kills,
//     stops and restarts, through the engine's own filters, so that no
//     health-check exec event reaches it;
//   - at each death, at once, the container's last 50 log lines up to it
//     (`logs --tail 50 --until <t> --timestamps`), before anyone can
//     remove the container;
//   - one line in the system log per death, memory kill and change to
//     unhealthy (recorder/alerts.h).
//
// It runs in the foreground until SIGTERM (or SIGINT, SIGHUP), then ends
// every command it started and returns 0. When the engine's events end
// (the engine stopped or restarted) it follows them again after a pause
// that doubles from 1 s to 30 s; each time it starts following, it asks
// the engine for what came since its record's last event, so that a short
// gap loses nothing the engine still holds, and it records no event twice
// (by its time, container and action), a killed and restarted recorder
// included.
//
// It runs the engine as the CGI program does: the same runtime selection,
// each command with the same clean environment, and HULLMON_TIMEOUT as
// the deadline of each capture. A record it cannot write (a full disk, a
// folder it may not write) is one line on err and in the system log, and
// it goes on following; writing again when it can. So is a reply of the
// engine's too large to read in the memory left (an event line, a
// capture's lines, an inspect's details): that one is left out.

struct recorder_settings {
    runtime_selection rt;
    int timeout_seconds = 30;           // each capture's deadline; 0: none
    std::string state_dir;              // where the record lives (the default folder when empty)
    const char *log_socket = "";        // as request::log_socket: "" for syslog(3), else a test's socket
    char *const *engine_env = nullptr;  // the commands' environment, null-terminated
    FILE *err = stderr;                 // where complaints go, besides the system log
};

// Runs the recorder; returns the process's exit status: 0 once a stop
// signal came, 1 when no runtime was found.
int run_recorder(const recorder_settings &settings);
