#include "record/record_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "record/record_line.h"

namespace {

constexpr mode_t kFileMode = 0644;

bool write_all(int fd, const char *data, size_t length) {
    while (length) {
        const ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (n == 0) errno = ENOSPC;
            return false;
        }
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Calls each(line, length) for every line of fd ended by a line feed, from
// where fd stands, reading in chunks so that a large file never lies in
// memory whole. Returns false with errno on a read error.
bool scan_lines(int fd, const std::function<void(const char *, size_t)> &each) {
    std::string carry;
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) return true;
        const char *pos = chunk;
        const char *const end = chunk + n;
        for (;;) {
            const char *lf = static_cast<const char *>(std::memchr(pos, '\n', static_cast<size_t>(end - pos)));
            if (!lf) {
                carry.append(pos, static_cast<size_t>(end - pos));
                break;
            }
            if (carry.empty()) {
                each(pos, static_cast<size_t>(lf - pos));
            } else {
                carry.append(pos, static_cast<size_t>(lf - pos));
                each(carry.data(), carry.size());
                carry.clear();
            }
            pos = lf + 1;
        }
    }
}

// The folder part of path, "." when it has none.
std::string folder_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string record_path(const char *state_dir, const char *name) {
    std::string path = state_dir && *state_dir ? state_dir : kDefaultStateDir;
    if (path.back() != '/') path.push_back('/');
    return path + name;
}

bool record_readable(const std::string &path) { return access(path.c_str(), R_OK) == 0; }

bool for_each_record_line(const char *path, const std::function<void(const char *, size_t)> &each) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = scan_lines(fd, each);
    ::close(fd);
    return ok;
}

record_file::~record_file() { close(); }

void record_file::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    size_ = 0;
}

bool record_file::open(const std::string &path) {
    close();
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, kFileMode);
    if (fd < 0) return false;
    // Whatever the umask: the web server's user reads the record.
    fchmod(fd, kFileMode);
    size_t whole = 0;
    size_t total = 0;
    const bool read_whole = scan_lines(fd, [&](const char *, size_t length) { whole += length + 1; });
    struct stat st;
    if (read_whole && fstat(fd, &st) == 0) total = static_cast<size_t>(st.st_size);
    // A line a crash tore would run into the next one written: cut it off.
    if (!read_whole || (whole != total && ftruncate(fd, static_cast<off_t>(whole)) != 0)) {
        const int saved = errno;
        ::close(fd);
        errno = saved;
        return false;
    }
    fd_ = fd;
    size_ = whole;
    return true;
}

bool record_file::append(const std::string &line) {
    if (fd_ < 0) {
        errno = EBADF;
        return false;
    }
    if (write_all(fd_, line.data(), line.size())) {
        size_ += line.size();
        return true;
    }
    const int saved = errno;
    // Part of the line may have gone out: take it back.
    if (ftruncate(fd_, static_cast<off_t>(size_)) != 0) {
        // The file now ends in a torn line; readers skip it and the next
        // open cuts it off.
    }
    errno = saved;
    return false;
}

bool compact_record(const std::string &path, long long oldest_ns, size_t max_bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno == ENOENT;
    auto keep = [oldest_ns](const char *line, size_t length) {
        long long t = 0;
        return line_time(line, length, &t) && t >= oldest_ns;
    };
    // First pass: how much is worth keeping, so that a file over its size
    // loses its oldest lines first.
    size_t kept_bytes = 0;
    bool ok = scan_lines(fd, [&](const char *line, size_t length) {
        if (keep(line, length)) kept_bytes += length + 1;
    });
    size_t skip = 0;
    if (kept_bytes > max_bytes) skip = kept_bytes - max_bytes / 4 * 3;

    const std::string fresh = path + ".new";
    const int out = ok ? ::open(fresh.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kFileMode) : -1;
    ok = out >= 0 && fchmod(out, kFileMode) == 0 && lseek(fd, 0, SEEK_SET) == 0;
    size_t passed = 0;
    std::string block;
    ok = ok && scan_lines(fd, [&](const char *line, size_t length) {
             if (!ok || !keep(line, length)) return;
             if (passed < skip) {
                 passed += length + 1;
                 return;
             }
             block.append(line, length);
             block.push_back('\n');
             if (block.size() >= 65536) {
                 ok = write_all(out, block.data(), block.size());
                 block.clear();
             }
         });
    ok = ok && write_all(out, block.data(), block.size()) && fsync(out) == 0;
    int saved = errno;
    ::close(fd);
    if (out >= 0) ::close(out);
    if (ok && rename(fresh.c_str(), path.c_str()) == 0) {
        // The rename itself reaches the disk with its folder.
        const int dir = ::open(folder_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir >= 0) {
            fsync(dir);
            ::close(dir);
        }
        return true;
    }
    if (ok) saved = errno;
    if (out >= 0) unlink(fresh.c_str());
    errno = saved;
    return false;
}
