#pragma once

#include <cstddef>
#include <functional>
#include <string>

// The record's files: append-only lines (record/record_line.h) in the
// state folder, HULLMON_STATE_DIR (default /var/lib/hullmon). Events and
// captures are kept apart, so that an events request reads the small file
// alone; the recorder writes both, the CGI program only reads them.

constexpr const char *kDefaultStateDir = "/var/lib/hullmon";
// File names in the state folder.
constexpr const char *kEventsFile = "events.jsonl";
constexpr const char *kLinesFile = "lines.jsonl";

// How long the record keeps a line, and the most each file may hold. A
// file that grows past its size is cut, oldest lines first, to three
// quarters of it, so that the cut is not made again at the next line.
constexpr long long kRecordKeepSeconds = 7LL * 86400;
constexpr size_t kEventsMaxBytes = 16u << 20;
constexpr size_t kLinesMaxBytes = 48u << 20;

// "<state_dir>/<name>", with the default folder for a null or empty one.
std::string record_path(const char *state_dir, const char *name);

// true when the file at path exists and this process may read it.
bool record_readable(const std::string &path);

// Calls each(line, length) for every whole line of the file at path, in
// order, without its line feed. A last piece without a line feed (a line a
// crash tore) is left out. Returns false when the file cannot be opened or
// read (an absent file included); each may have been called already for a
// read error midway.
bool for_each_record_line(const char *path, const std::function<void(const char *, size_t)> &each);

// One record file open for appending. Each line goes out in one write(2),
// so a reader never sees part of it unless a crash tears it; a write that
// the disk cut short is taken back, so the file holds whole lines only.
class record_file {
public:
    record_file() = default;
    ~record_file();
    record_file(const record_file &) = delete;
    record_file &operator=(const record_file &) = delete;

    // Opens (or creates, mode 0644: the web server's user reads it) the
    // file at path for appending, cutting a torn last line off. Returns
    // false and keeps errno when it cannot.
    bool open(const std::string &path);
    bool is_open() const { return fd_ >= 0; }
    void close();
    // Appends one line (with its line feed). Returns false and keeps
    // errno when it could not be written whole.
    bool append(const std::string &line);
    // Bytes in the file, as far as this writer knows.
    size_t size() const { return size_; }

private:
    int fd_ = -1;
    size_t size_ = 0;
};

// Rewrites the file at path without the lines older than oldest_ns (or
// whose time cannot be read), and, when what is left is larger than
// max_bytes, without its oldest lines down to three quarters of max_bytes:
// the new file is written beside it, flushed to disk and renamed over it,
// so a reader sees the old file or the new one, never a mix. Returns false
// and keeps errno when it cannot; the file is then unchanged. An absent
// file is left absent.
bool compact_record(const std::string &path, long long oldest_ns, size_t max_bytes);
