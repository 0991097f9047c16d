#pragma once

#include <string>
#include <vector>

// Longest container identifier accepted.
constexpr unsigned kMaxCidLength = 128;

// true when the identifier may stand bare in a command line: 1 to 128
// characters of A-Z, a-z, 0-9, "_", "." and "-", not starting with "-" or
// "." (so it is never read as an option or a path).
bool valid_cid(const char *cid);

// Most identifiers one list may name: as many as the page asks for in one
// batch.
constexpr unsigned kMaxCidList = 256;

// Reads a list of identifiers separated by commas ("web,db") into *out, in
// its order. Returns false, with *out unspecified, for an empty list, an
// empty or invalid identifier (valid_cid), or more than kMaxCidList.
bool read_cid_list(const char *text, std::vector<std::string> *out);
