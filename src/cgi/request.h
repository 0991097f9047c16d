#pragma once

#include <ctime>
#include <vector>

#include "proc/heap_text.h"

// Everything one run learns from the outside world, read once by main:
// the CGI variables, the configuration variables and the POST body. Below
// main nothing reads the environment; each part is handed this record.
// Text members are null when their variable is not set (an empty value
// stays an empty text: for some checks "present but empty" matters).
struct request {
    const char *query;  // QUERY_STRING, or "" when not set
    bool query_set;     // QUERY_STRING was set
    heap_text body;     // the kept POST body, or null
    bool is_post;       // REQUEST_METHOD is exactly "POST"

    const char *password;         // KELM_PASSWORD
    const char *header_password;  // HTTP_X_KELM_PASSWORD
    const char *authorization;    // HTTP_AUTHORIZATION

    const char *docker_bin;  // DOCKER_BIN
    const char *path;        // PATH

    const char *remote_addr;  // REMOTE_ADDR
    const char *remote_user;  // REMOTE_USER
    // Where the audit lines go (cgi/audit.h): "" for syslog(3) when
    // HULLMON_LOG_SOCKET is unset or empty, else its path; null (a request
    // made up by a test) for nowhere.
    const char *log_socket;
    // The folder of the record that `hullmon --record` keeps
    // (HULLMON_STATE_DIR): "" for the default when unset; null (a request
    // made up by a test) for no record at all.
    const char *state_dir;

    const char *sec_fetch_site;  // HTTP_SEC_FETCH_SITE
    const char *origin;          // HTTP_ORIGIN
    const char *host;            // HTTP_HOST

    // The environment runtime commands start with (cgi/engine_env.h): the
    // program's, less the request's variables; null-terminated.
    std::vector<char *> engine_env;

    int timeout_seconds;  // from HULLMON_TIMEOUT; 0: no deadline
    // The page's frame-ancestors sources, from HULLMON_FRAME_ANCESTORS as
    // cgi/frame_ancestors.h takes it; null (a request made up by a test)
    // for the default.
    const char *frame_ancestors;
    timespec started;  // CLOCK_MONOTONIC when the run began
};
