#include "recorder/follow_commands.h"

#include "engine/inspect_details.h"

std::string follow_command(const runtime_selection &rt, long long since) {
    const bool podman = runtime_is_podman(rt);
    std::string line =
        "'" + std::string(rt.bin) + "' events --since " + std::to_string(since) + " --filter type=container";
    // podman calls a death "died"; docker matches health_status with its
    // status after the colon.
    for (const char *event : {podman ? "died" : "die", "oom", "health_status", "kill", "stop", "restart"})
        line += std::string(" --filter event=") + event;
    // podman 4.3 tells of a health check before it stores its result: the
    // end of the check's exec says when a failed check can be read back
    // (recorder.cpp). podman reports each check anyway, so these add one
    // line per check; docker's three exec events per check stay out.
    if (podman) line += " --filter event=exec_died";
    line += podman ? " --format json 2>&1" : " --format '{{json .}}' 2>&1";
    return line;
}

std::string capture_command(const runtime_selection &rt, const std::string &id, long long until) {
    return "'" + std::string(rt.bin) + "' logs --tail " + std::to_string(kCaptureTail) + " --until " +
           std::to_string(until) + " --timestamps " + id + " 2>&1";
}

std::string inspect_command(const runtime_selection &rt, const std::string &id) {
    return "'" + std::string(rt.bin) + "' inspect --type container --format '" + kInspectFormat + "' " + id;
}
