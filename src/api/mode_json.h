#pragma once

#include <cstdio>

#include "cgi/request.h"
#include "proc/runner.h"

// The JSON API: gathers the request's parameters (request_params: the
// query text first, the body filling what it lacks), selects the runtime
// from the request's DOCKER_BIN and PATH, and has the action named answer
// with exactly one reply on out (api/action.h), or the 400 reply for an
// unknown action. Runtime commands run through `runner`.
void mode_json(FILE *out, const request &req, command_runner &runner);
