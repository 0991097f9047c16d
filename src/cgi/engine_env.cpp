/*
 * Filters a null-terminated environment array by variable name. is_request_variable matches an
 * entry's name against prefixes and whole names. engine_environment keeps the entries that match
 * neither, in their order, and ends the result with a null.
 */
#include "cgi/engine_env.h"

#include <cstring>

namespace {

// Names dropped with everything after them.
const char *const kDroppedPrefixes[] = {"HTTP_", "REQUEST_", "CONTENT_", "REMOTE_", "SERVER_", "SCRIPT_", "REDIRECT_"};
// Names dropped only as a whole.
const char *const kDroppedNames[] = {"QUERY_STRING",      "PATH_INFO", "PATH_TRANSLATED",
                                     "GATEWAY_INTERFACE", "AUTH_TYPE", "KELM_PASSWORD"};

}  // namespace

bool is_request_variable(const char *entry) {
    const char *eq = std::strchr(entry, '=');
    const size_t name_len = eq ? static_cast<size_t>(eq - entry) : std::strlen(entry);
    for (const char *prefix : kDroppedPrefixes)
        if (std::strncmp(entry, prefix, std::strlen(prefix)) == 0) return true;
    // Whole names compare lengths first, so "AUTH_TYPEX=1" stays while "AUTH_TYPE=1" goes.
    for (const char *name : kDroppedNames)
        if (std::strlen(name) == name_len && std::strncmp(entry, name, name_len) == 0) return true;
    return false;
}

std::vector<char *> engine_environment(char *const *env) {
    std::vector<char *> kept;
    // A null env gives just the terminating null.
    for (char *const *p = env; p && *p; ++p)
        if (!is_request_variable(*p)) kept.push_back(*p);
    kept.push_back(nullptr);
    return kept;
}
