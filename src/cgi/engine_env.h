#pragma once

#include <vector>

// The environment a runtime command starts with: the program's own, less
// what the request put there. The web server turns the request into
// variables (every header as HTTP_*, Proxy: as HTTP_PROXY among them, the
// query, the client's address), and hands the node password in
// KELM_PASSWORD; none of it is the engine's business, and HTTP_PROXY
// would even steer a docker client. Dropped: HTTP_*, QUERY_STRING,
// REQUEST_*, CONTENT_*, REMOTE_*, SERVER_*, SCRIPT_*, REDIRECT_* (Apache's
// copies of them after an internal redirect), PATH_INFO, PATH_TRANSLATED,
// GATEWAY_INTERFACE, AUTH_TYPE and KELM_PASSWORD. Everything else stays:
// PATH, HOME, DOCKER_*, CONTAINER_*, XDG_*, the locale, the settings.

// true when the entry "NAME=VALUE" (or a bare NAME) is one the engine must
// not see.
bool is_request_variable(const char *entry);

// The entries of env (a null-terminated array, as environ) that are not
// request variables, in their order, followed by a null: ready for
// posix_spawn. The entries are env's own texts, not copies, so env must
// stay unchanged while the result is used.
std::vector<char *> engine_environment(char *const *env);
