#pragma once

#include <string>

#include "engine/runtime.h"

// The command lines the recorder runs, each starting with the runtime in
// single quotes and ending with " 2>&1", as every command of hullmon; the
// sudo route's rules allow exactly these (deploy/sudoers/).

// Log lines kept of each death.
constexpr int kCaptureTail = 50;

// The engine's container events from `since` (Unix seconds) on, without
// end, one JSON object a line, through the engine's own filters: deaths,
// memory kills, health changes, kills, stops and restarts.
//   docker: events --since S --filter type=container --filter event=die ... --format '{{json .}}'
//   podman: the same with podman's words (died), the ends of execs
//           (--filter event=exec_died, which tell when a health check
//           ended) and --format json
std::string follow_command(const runtime_selection &rt, long long since);

// The last kCaptureTail lines of container `id` before `until` (Unix
// seconds), each with the engine's timestamp.
std::string capture_command(const runtime_selection &rt, const std::string &id, long long until);

// The container's details, as the inspect action asks for them (the
// template of engine/inspect_details.h, standard error apart): where a
// health check's last output is read.
std::string inspect_command(const runtime_selection &rt, const std::string &id);
