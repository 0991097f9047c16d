#pragma once

#include <string>
#include <vector>

#include "record/record_line.h"

// What the CGI program takes from the record: the events the engine may
// have forgotten, and the lines captured before a death. Both read the
// record as it stands; a record that is absent or cannot be read gives
// nothing, and a line that is not the record's own is skipped.

// How a cid names containers: as Docker Engine's `events --filter
// container=` takes it (a leading part of an id or of a name), or as
// podman's filter and every engine's `logs` take it (a leading part of an
// id, or the whole name).
enum class name_match { prefix, whole };

// true when the container of an event or capture (its 12-character id and
// its name) is one that `cid` names: a leading part of its id, a full id
// that starts with it, or its name as `names` says. An empty cid names
// every container.
bool record_matches(const std::string &id, const std::string &name, const char *cid, name_match names);

// The deaths, memory kills and health changes of the events file at path
// from from_ns to until_ns (nanoseconds since 1970, both included), of the
// containers cid names (record_matches), oldest first.
std::vector<record_event> recorded_events(const std::string &path, long long from_ns, long long until_ns,
                                          const char *cid, name_match names);

// The latest capture of the lines file at path for the container cid names
// (a leading part of its id, or its whole name, as `logs` takes it) whose
// window ended at or before `until` (Unix seconds): the lines before the
// last death up to then. Returns false when there is none.
bool recorded_capture(const std::string &path, const char *cid, long long until, record_capture *out);
