// `hullmon --record` as a whole, against the fake runtime: what it records
// and says of the engine's events, a recorder killed and started again, a
// lost engine, a record it cannot write, and how it ends.
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/inspect_details.h"
#include "file_text.h"

namespace {

const char kId[] = "a6b6cb52ce46aa2ad3d6a3fc6cbf4b0f03e0b0a0d7c8f3a1e3c2b0a9d8e7f6c5";
const char kWebId[] = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";

std::string docker_event(const std::string &action, const std::string &attributes, long long nano,
                         const char *id = kId) {
    return "{\"Type\":\"container\",\"Action\":\"" + action + "\",\"Actor\":{\"ID\":\"" + id + "\",\"Attributes\":{" +
           attributes + "}},\"time\":" + std::to_string(nano / 1000000000) + ",\"timeNano\":" + std::to_string(nano) +
           "}";
}

// A time as podman writes it: RFC 3339, UTC, to the nanosecond.
std::string rfc3339(long long nano) {
    const time_t seconds = static_cast<time_t>(nano / 1000000000);
    tm at = {};
    gmtime_r(&seconds, &at);
    char text[64];
    const size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &at);
    std::snprintf(text + n, sizeof text - n, ".%09lldZ", nano % 1000000000);
    return text;
}

// One of podman's event lines (--format json); `extra` holds members of
// the event's kind, each followed by a comma.
std::string podman_event(const std::string &status, const std::string &extra, long long nano, const char *name = "sick",
                         const char *id = kId) {
    return "{" + extra + "\"ID\":\"" + id + "\",\"Image\":\"localhost/app:latest\",\"Name\":\"" + name +
           "\",\"Status\":\"" + status + "\",\"Time\":\"" + rfc3339(nano) +
           "\",\"Type\":\"container\",\"Attributes\":{}}";
}

// Waits (in 20 ms steps, at most 20 s) until done() holds.
bool wait_for(const std::function<bool()> &done) {
    for (int i = 0; i < 1000; ++i) {
        if (done()) return true;
        usleep(20000);
    }
    return done();
}

int count_lines(const std::string &text) {
    int n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

// The recorder starts its engine commands in process groups of their own,
// and one killed outright leaves them behind; so do assertions that end a
// test before its stop(). This process adopts every orphan of its own
// (a child subreaper), and at the end of each test kills each child it
// has, with the group the child leads, and waits for it, until none is
// left: the recorder first, then what it started.
class Descendants {
public:
    Descendants() { prctl(PR_SET_CHILD_SUBREAPER, 1); }
    Descendants(const Descendants &) = delete;
    Descendants &operator=(const Descendants &) = delete;
    ~Descendants() { end_all(); }

    void end_all() {
        for (std::vector<pid_t> left = children(); !left.empty(); left = children()) {
            for (const pid_t child : left) {
                kill(-child, SIGKILL);
                kill(child, SIGKILL);
                while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
        }
    }

private:
    // The processes whose parent is this one, from /proc/N/stat.
    static std::vector<pid_t> children() {
        std::vector<pid_t> found;
        const std::unique_ptr<DIR, int (*)(DIR *)> proc(opendir("/proc"), closedir);
        if (!proc) return found;
        const pid_t self = getpid();
        while (const dirent *entry = readdir(proc.get())) {
            if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
            const std::string stat = slurp(std::string("/proc/") + entry->d_name + "/stat");
            // pid (comm) state ppid ...: comm may hold anything, ')' too.
            const size_t after = stat.rfind(") ");
            if (after == std::string::npos) continue;
            std::istringstream rest(stat.substr(after + 2));
            std::string state;
            long parent = 0;
            if (rest >> state >> parent && parent == self) found.push_back(std::atoi(entry->d_name));
        }
        return found;
    }
};

class RecordMode : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/hullmon-recorder-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        fake_ = dir_ + "/fake";
        state_ = dir_ + "/state";
        ASSERT_EQ(mkdir(fake_.c_str(), 0755), 0);
        ASSERT_EQ(mkdir(state_.c_str(), 0755), 0);
        // The system log's stand-in.
        log_fd_ = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(log_fd_, 0);
        sockaddr_un at = {};
        at.sun_family = AF_UNIX;
        const std::string sock = dir_ + "/log.sock";
        std::strcpy(at.sun_path, sock.c_str());
        ASSERT_EQ(bind(log_fd_, reinterpret_cast<sockaddr *>(&at), sizeof at), 0);
        now_ = static_cast<long long>(std::time(nullptr)) * 1000000000LL;
    }

    void TearDown() override {
        // Before the folder goes: a recorder still running writes into it.
        descendants_.end_all();
        if (log_fd_ >= 0) close(log_fd_);
        if (dir_.empty()) return;
        const std::string command = "rm -rf '" + dir_ + "'";
        ASSERT_EQ(std::system(command.c_str()), 0);
    }

    // The fake engine's events: the lines, then (unless it ends) a wait
    // without end, in its own process group as the recorder starts it.
    void events(const std::vector<std::string> &lines, const char *ending = "exec sleep 1000") {
        // The group, not $$: the recorder runs the command through sh -c,
        // and the group is that shell's.
        std::string script = "cut -d ' ' -f 5 /proc/$$/stat >\"$FAKE_RT_DIR/events.group\"\n";
        for (const std::string &line : lines) script += "printf '%s\\n' '" + line + "'\n";
        script += std::string(ending) + "\n";
        spill(fake_ + "/events.sh", script);
    }

    // Starts the recorder; under prlimit with `limit` (--fsize=N in place of
    // a full disk, --as=N to make memory run out) when it is not empty.
    void start(const char *state_dir = nullptr, const std::string &limit = "") {
        const std::string program = HULLMON_PROGRAM;
        std::vector<std::string> env = {
            "PATH=/usr/bin:/bin",
            "DOCKER_BIN=" + bin_,
            "FAKE_RT_DIR=" + fake_,
            "FAKE_RT_RECORD=" + dir_ + "/commands",
            "HULLMON_STATE_DIR=" + std::string(state_dir ? state_dir : state_.c_str()),
            "HULLMON_LOG_SOCKET=" + dir_ + "/log.sock",
            // A request's variable never reaches the engine.
            "QUERY_STRING=action=list",
        };
        std::vector<char *> envp;
        for (std::string &e : env) envp.push_back(&e[0]);
        envp.push_back(nullptr);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, STDERR_FILENO, (dir_ + "/stderr").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, (dir_ + "/stdout").c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0644);
        char record[] = "--record";
        std::string limit_arg = limit;
        char prlimit[] = "/usr/bin/prlimit";
        char *plain[] = {const_cast<char *>(program.c_str()), record, nullptr};
        char *limited[] = {prlimit, &limit_arg[0], const_cast<char *>(program.c_str()), record, nullptr};
        char **argv = limit.empty() ? plain : limited;
        ASSERT_EQ(posix_spawn(&pid_, argv[0], &files, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&files);
    }

    // Ends the recorder with `sig`; returns its wait status.
    int stop(int sig) {
        kill(pid_, sig);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return status;
    }

    // The datagrams that came, with the recorder's pid as "PID".
    std::vector<std::string> said() {
        std::vector<std::string> lines;
        char buf[4096];
        for (;;) {
            const ssize_t n = recv(log_fd_, buf, sizeof buf, MSG_DONTWAIT);
            if (n <= 0) break;
            std::string line(buf, static_cast<size_t>(n));
            const size_t open = line.find('['), close = line.find("]: ");
            if (open != std::string::npos && close != std::string::npos)
                line.replace(open + 1, close - open - 1, "PID");
            lines.push_back(line);
        }
        return lines;
    }

    // The commands the engine ran. The program reads the clock a moment
    // after the test: a week back from then may fall in the next second
    // (seen under the sanitizer build), which stands for the test's own.
    std::string commands() {
        std::string c = slurp(dir_ + "/commands");
        const long long want = now_ / 1000000000 - 7 * 86400;
        const std::string key = "--since ";
        const size_t at = c.find(key);
        if (at == std::string::npos) return c;
        const size_t from = at + key.size();
        const size_t end = c.find(' ', from);
        if (end == std::string::npos) return c;
        const long long got = std::atoll(c.substr(from, end - from).c_str());
        if (got > want && got <= want + 2) c.replace(from, end - from, std::to_string(want));
        return c;
    }

    // First member, so that its destructor runs last: also when SetUp or
    // TearDown stopped at a failed assertion.
    Descendants descendants_;
    std::string dir_, fake_, state_;
    std::string bin_ = HULLMON_FIXTURES "/fake_runtime";  // the engine the recorder runs
    int log_fd_ = -1;
    pid_t pid_ = -1;
    long long now_ = 0;
};

TEST_F(RecordMode, RecordsDeathsWithTheirLinesAndSaysSo) {
    const long long t = now_ + 1;
    events({docker_event("kill", "\"name\":\"web\",\"signal\":\"15\"", t - 5000000000, kWebId),
            docker_event("die", "\"exitCode\":\"0\",\"name\":\"web\"", t - 4000000000, kWebId),
            docker_event("die", "\"exitCode\":\"3\",\"name\":\"crash\"", t),
            docker_event("health_status: unhealthy", "\"name\":\"crash\"", t + 1), "Error response: not an event"});
    spill(fake_ + "/logs.out", "2026-12-13T09:38:23.000000000Z one\n2026-12-13T09:38:24.000000000Z two\n");
    spill(fake_ + "/inspect.out", std::string("{\"id\":\"") + kId +
                                      "\",\"st\":{\"Health\":{\"Status\":\"unhealthy\",\"Log\":[{\"ExitCode\":1,"
                                      "\"Output\":\"pg down\\n\"}]}}}\n");
    start();
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string &l : said()) lines.push_back(l);
        return lines.size() >= 2;
    }));
    const int status = stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // Nothing it started outlives it.
    const pid_t events_group = std::atoi(slurp(fake_ + "/events.group").c_str());
    ASSERT_GT(events_group, 1);
    EXPECT_NE(kill(-events_group, 0), 0);

    const std::string s = std::to_string(t / 1000000000);
    const std::string until = std::to_string(t / 1000000000 + 1);
    const std::string id = std::string(kId).substr(0, 12);
    const std::string web = std::string(kWebId).substr(0, 12);
    EXPECT_EQ(
        slurp(state_ + "/events.jsonl"),
        "{\"t\":" + std::to_string(t - 5000000000) + ",\"id\":\"" + web +
            "\",\"name\":\"web\",\"action\":\"kill\"}\n"
            "{\"t\":" +
            std::to_string(t - 4000000000) + ",\"id\":\"" + web +
            "\",\"name\":\"web\",\"action\":\"die\",\"exit_code\":0,\"stop\":true}\n"
            "{\"t\":" +
            std::to_string(t) + ",\"id\":\"" + id +
            "\",\"name\":\"crash\",\"action\":\"die\",\"exit_code\":3}\n"
            "{\"t\":" +
            std::to_string(t + 1) + ",\"id\":\"" + id +
            "\",\"name\":\"crash\",\"action\":\"health_status\",\"health\":\"unhealthy\",\"output\":\"pg down\\n\"}\n");
    const std::string capture_text =
        "\"text\":\"2026-12-13T09:38:23.000000000Z one\\n2026-12-13T09:38:24.000000000Z two\\n\"}\n";
    EXPECT_EQ(slurp(state_ + "/lines.jsonl"),
              "{\"t\":" + std::to_string(t - 4000000000) + ",\"id\":\"" + web +
                  "\",\"name\":\"web\",\"until\":" + std::to_string((t - 4000000000) / 1000000000 + 1) + "," +
                  capture_text + "{\"t\":" + std::to_string(t) + ",\"id\":\"" + id +
                  "\",\"name\":\"crash\",\"until\":" + until + "," + capture_text);
    // The deliberate stop is recorded, not said; the unhealthy check is
    // said at once, the death once it settled.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "<28>hullmon[PID]: container crash (" + id + ") is unhealthy: pg down",
                         "<28>hullmon[PID]: container crash (" + id + ") died with exit code 3",
                     }));
    const std::string since = std::to_string(now_ / 1000000000 - 7 * 86400);
    EXPECT_EQ(commands(),
              "fake_runtime events --since " + since +
                  " --filter type=container --filter event=die --filter event=oom --filter event=health_status "
                  "--filter event=kill --filter event=stop --filter event=restart --format {{json .}}\n"
                  "fake_runtime logs --tail 50 --until " +
                  std::to_string((t - 4000000000) / 1000000000 + 1) + " --timestamps " + web +
                  "\n"
                  "fake_runtime logs --tail 50 --until " +
                  until + " --timestamps " + id +
                  "\n"
                  "fake_runtime inspect --type container --format " +
                  kInspectFormat + " " + id + "\n");
    EXPECT_EQ(slurp(dir_ + "/stderr"), "");
    EXPECT_EQ(slurp(dir_ + "/stdout"), "");
}

// podman 4.3 tells of a health check as it runs, with the status it stored
// before it: the change to unhealthy is read back once the failed check's
// exec ended and podman stored its result, and said once.
TEST_F(RecordMode, APodmanCheckThatTurnsUnhealthyIsSaidAtItsEnd) {
    bin_ = dir_ + "/podman";
    ASSERT_EQ(symlink(HULLMON_FIXTURES "/fake_runtime", bin_.c_str()), 0);
    const long long t = now_;
    auto at = [&](int ms) { return t + ms * 1000000LL; };
    const std::string fails = "\"ContainerExitCode\":1,";
    events({
        // A passing check costs nothing; an exec that is no check neither.
        podman_event("health_status", "\"health_status\":\"healthy\",", at(50), "fine", kWebId),
        podman_event("exec_died", "\"ContainerExitCode\":0,", at(60), "fine", kWebId),
        podman_event("exec_died", fails, at(70)),
        // Retries 2: the first failure leaves it starting; the second turns
        // it unhealthy, which the next check's event repeats.
        podman_event("health_status", "\"health_status\":\"starting\",", at(100)),
        podman_event("exec_died", fails, at(200)),
        podman_event("health_status", "\"health_status\":\"starting\",", at(1100)),
        podman_event("exec_died", fails, at(1200)),
        // podman 4.3 may still name the next check "starting": no recovery
        // is recorded, and its failure is no second change to unhealthy.
        podman_event("health_status", "\"health_status\":\"starting\",", at(2100)),
        podman_event("exec_died", fails, at(2200)),
        podman_event("kill", "", at(2300), "other", kWebId),
        // Restarted, its health starts over.
        podman_event("restart", "", at(2400)),
        podman_event("health_status", "\"health_status\":\"starting\",", at(2500)),
    });
    auto run = [&](int start, int end) {
        return "{\"Start\":\"" + rfc3339(at(start)) + "\",\"End\":\"" + rfc3339(at(end)) +
               "\",\"ExitCode\":1,\"Output\":\"db down\\n\"}";
    };
    auto details = [&](const char *status, int streak, const std::string &log) {
        return std::string("{\"id\":\"") + kId + "\",\"st\":{\"Health\":{\"Status\":\"" + status +
               "\",\"FailingStreak\":" + std::to_string(streak) + ",\"Log\":[" + log + "]}}}\n";
    };
    // Each inspect prints the next file: after the second failure podman
    // has not yet stored it at the first look.
    spill(fake_ + "/inspect.1", details("starting", 1, run(90, 210)));
    spill(fake_ + "/inspect.2", details("starting", 1, run(90, 210)));
    spill(fake_ + "/inspect.3", details("unhealthy", 2, run(90, 210) + "," + run(1090, 1210)));
    spill(fake_ + "/inspect.sh",
          "n=$(($(cat \"$dir/inspect.n\" 2>/dev/null || echo 0) + 1))\necho $n >\"$dir/inspect.n\"\n"
          "cat \"$dir/inspect.$n\"\nexit 0\n");
    start();
    ASSERT_TRUE(wait_for([&] { return count_lines(slurp(state_ + "/events.jsonl")) >= 6; }));
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string &l : said()) lines.push_back(l);
        return !lines.empty();
    }));
    EXPECT_TRUE(WIFEXITED(stop(SIGTERM)));

    const std::string id = std::string(kId).substr(0, 12);
    const std::string web = std::string(kWebId).substr(0, 12);
    EXPECT_EQ(slurp(state_ + "/events.jsonl"),
              "{\"t\":" + std::to_string(at(50)) + ",\"id\":\"" + web +
                  "\",\"name\":\"fine\",\"action\":\"health_status\",\"health\":\"healthy\"}\n"
                  "{\"t\":" +
                  std::to_string(at(100)) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"health_status\",\"health\":\"starting\"}\n"
                  "{\"t\":" +
                  std::to_string(at(1200)) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"health_status\",\"health\":\"unhealthy\",\"output\":"
                  "\"db down\\n\"}\n"
                  "{\"t\":" +
                  std::to_string(at(2300)) + ",\"id\":\"" + web +
                  "\",\"name\":\"other\",\"action\":\"kill\"}\n"
                  "{\"t\":" +
                  std::to_string(at(2400)) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"restart\"}\n"
                  "{\"t\":" +
                  std::to_string(at(2500)) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"health_status\",\"health\":\"starting\"}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"<28>hullmon[PID]: container sick (" + id + ") is unhealthy: db down"}));
    const std::string inspect =
        "podman inspect --type container --format " + std::string(kInspectFormat) + " " + id + "\n";
    EXPECT_EQ(commands(), "podman events --since " + std::to_string(now_ / 1000000000 - 7 * 86400) +
                              " --filter type=container --filter event=died --filter event=oom --filter "
                              "event=health_status --filter event=kill --filter event=stop --filter event=restart "
                              "--filter event=exec_died --format json\n" +
                              inspect + inspect + inspect);
    EXPECT_EQ(slurp(dir_ + "/stderr"), "");
}

// Two checks run by hand one after the other: read back after the second
// had ended, the first check's details speak of the second, whose own end
// says the change.
TEST_F(RecordMode, APodmanCheckReadBackLateLeavesTheChangeToTheLaterCheck) {
    bin_ = dir_ + "/podman";
    ASSERT_EQ(symlink(HULLMON_FIXTURES "/fake_runtime", bin_.c_str()), 0);
    const long long t = now_;
    auto at = [&](int ms) { return t + ms * 1000000LL; };
    const std::string fails = "\"ContainerExitCode\":1,";
    events({
        podman_event("health_status", "\"health_status\":\"starting\",", at(100)),
        podman_event("exec_died", fails, at(200)),
        podman_event("health_status", "\"health_status\":\"starting\",", at(300)),
        podman_event("exec_died", fails, at(400)),
    });
    auto run = [&](int start, int end) {
        return "{\"Start\":\"" + rfc3339(at(start)) + "\",\"End\":\"" + rfc3339(at(end)) +
               "\",\"ExitCode\":1,\"Output\":\"db down\\n\"}";
    };
    spill(fake_ + "/inspect.out", std::string("{\"id\":\"") + kId +
                                      "\",\"st\":{\"Health\":{\"Status\":\"unhealthy\",\"FailingStreak\":2,\"Log\":[" +
                                      run(110, 210) + "," + run(310, 410) + "]}}}\n");
    start();
    ASSERT_TRUE(wait_for([&] { return count_lines(slurp(state_ + "/events.jsonl")) >= 2; }));
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string &l : said()) lines.push_back(l);
        return !lines.empty();
    }));
    EXPECT_TRUE(WIFEXITED(stop(SIGTERM)));

    const std::string id = std::string(kId).substr(0, 12);
    EXPECT_EQ(slurp(state_ + "/events.jsonl"),
              "{\"t\":" + std::to_string(at(100)) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"health_status\",\"health\":\"starting\"}\n"
                  "{\"t\":" +
                  std::to_string(at(400)) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"health_status\",\"health\":\"unhealthy\",\"output\":"
                  "\"db down\\n\"}\n");
    EXPECT_EQ(lines, (std::vector<std::string>{"<28>hullmon[PID]: container sick (" + id + ") is unhealthy: db down"}));
}

TEST_F(RecordMode, AKilledRecorderStartedAgainRecordsNoDeathTwice) {
    const long long t = now_ + 7;
    const std::string first = docker_event("die", "\"exitCode\":\"1\",\"name\":\"crash\"", t);
    const std::string second = docker_event("die", "\"exitCode\":\"2\",\"name\":\"crash\"", t + 500);
    events({first});
    start();
    ASSERT_TRUE(wait_for([&] { return count_lines(slurp(state_ + "/events.jsonl")) == 1; }));
    const int status = stop(SIGKILL);
    EXPECT_TRUE(WIFSIGNALED(status));
    const pid_t left = std::atoi(slurp(fake_ + "/events.group").c_str());
    ASSERT_GT(left, 1);
    kill(-left, SIGKILL);

    // The engine replays the second it is asked for, and a death of that
    // same second that came after.
    events({first, second});
    start();
    ASSERT_TRUE(wait_for([&] { return count_lines(slurp(state_ + "/events.jsonl")) >= 2; }));
    EXPECT_TRUE(WIFEXITED(stop(SIGTERM)));
    const std::string record = slurp(state_ + "/events.jsonl");
    EXPECT_EQ(count_lines(record), 2) << record;
    EXPECT_NE(record.find("\"exit_code\":2"), std::string::npos);
    const std::string c = commands();
    EXPECT_NE(c.find("events --since " + std::to_string(t / 1000000000) + " "), std::string::npos) << c;
    // One capture per death.
    EXPECT_EQ(count_lines(slurp(state_ + "/lines.jsonl")), 2);
}

TEST_F(RecordMode, ALostEngineIsFollowedAgainAndAStopEndsThePause) {
    events({"Cannot connect to the Docker daemon at unix:///x.sock. Is the docker daemon running?"}, "exit 1");
    start();
    // The first try, then one more after a pause of 1 s.
    ASSERT_TRUE(wait_for([&] { return count_lines(commands()) >= 2; }));
    const int status = stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string complaint =
        "the engine's events ended (exit 1: Cannot connect to the Docker daemon at unix:///x.sock. Is the docker "
        "daemon running?); following them again, in pauses of up to 30 s";
    // Said once, however often it fails.
    EXPECT_EQ(slurp(dir_ + "/stderr"), "hullmon: " + complaint + "\n");
    EXPECT_EQ(said(), (std::vector<std::string>{"<28>hullmon[PID]: " + complaint}));
}

TEST_F(RecordMode, ARecordItCannotWriteIsOneComplaintAndTheAlertsGoOn) {
    const std::string not_a_folder = dir_ + "/file";
    spill(not_a_folder, "");
    events({docker_event("die", "\"exitCode\":\"3\",\"name\":\"crash\"", now_),
            docker_event("die", "\"exitCode\":\"4\",\"name\":\"other\"", now_ + 1, kWebId)});
    start(not_a_folder.c_str());
    std::vector<std::string> lines;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string &l : said()) lines.push_back(l);
        return lines.size() >= 3;
    }));
    EXPECT_TRUE(WIFEXITED(stop(SIGTERM)));
    const std::string complaint =
        "cannot write the record in " + not_a_folder + ": Not a directory; still following the engine";
    EXPECT_EQ(slurp(dir_ + "/stderr"), "hullmon: " + complaint + "\n");
    const std::string id = std::string(kId).substr(0, 12);
    EXPECT_EQ(lines,
              (std::vector<std::string>{
                  "<27>hullmon[PID]: " + complaint,
                  "<28>hullmon[PID]: container crash (" + id + ") died with exit code 3",
                  "<28>hullmon[PID]: container other (" + std::string(kWebId).substr(0, 12) + ") died with exit code 4",
              }));
}

TEST_F(RecordMode, AFullDiskIsOneComplaintAndTheRecordStaysWhole) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "util-linux's prlimit is missing";
    // Room for the first capture (about 300 bytes), not for the second.
    std::string lines;
    for (int i = 0; i < 3; ++i) lines += "2026-12-13T09:38:2" + std::to_string(i) + ".000000000Z a line of the app\n";
    spill(fake_ + "/logs.out", lines);
    events({docker_event("die", "\"exitCode\":\"3\",\"name\":\"crash\"", now_),
            docker_event("die", "\"exitCode\":\"4\",\"name\":\"other\"", now_ + 1, kWebId)});
    start(nullptr, "--fsize=400");
    std::vector<std::string> said_lines;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string &l : said()) said_lines.push_back(l);
        return said_lines.size() >= 3;
    }));
    const int status = stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string complaint =
        "cannot write the record in " + state_ + ": File too large; still following the engine";
    EXPECT_EQ(slurp(dir_ + "/stderr"), "hullmon: " + complaint + "\n");
    const std::string id = std::string(kId).substr(0, 12);
    EXPECT_EQ(said_lines,
              (std::vector<std::string>{
                  "<27>hullmon[PID]: " + complaint,
                  "<28>hullmon[PID]: container crash (" + id + ") died with exit code 3",
                  "<28>hullmon[PID]: container other (" + std::string(kWebId).substr(0, 12) + ") died with exit code 4",
              }));
    // Both deaths are recorded; of their captures, the first alone, whole.
    EXPECT_EQ(count_lines(slurp(state_ + "/events.jsonl")), 2);
    const std::string captures = slurp(state_ + "/lines.jsonl");
    EXPECT_EQ(count_lines(captures), 1);
    EXPECT_EQ(captures.back(), '\n');
}

TEST_F(RecordMode, AReplyTooLargeForMemoryIsLeftOutAndTheFollowingGoesOn) {
    if (access("/usr/bin/prlimit", X_OK) != 0) GTEST_SKIP() << "util-linux's prlimit is missing";
#ifdef HULLMON_SANITIZED
    GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
#endif
    // Replies the engine's commands can hold but that cannot be read under
    // a 48 MB address space: 13 MB each.
    std::string big;
    for (int i = 0; i < 120000; ++i) big += "SECRET=hunter2-memory-SECRET=hunter2-memory-SECRET=hunter2-memory-SECRET";
    spill(fake_ + "/inspect.out", std::string("{\"id\":\"") + kId + "\",\"st\":{\"Error\":\"" + big + "\"}}\n");
    std::string lines;
    for (size_t at = 0; at < big.size(); at += 1000)
        lines += "2026-12-13T09:38:23.000000000Z " + big.substr(at, 1000) + "\n";
    spill(fake_ + "/logs.out", lines);
    events({docker_event("health_status: unhealthy", "\"name\":\"sick\"", now_),
            docker_event("die", "\"exitCode\":\"4\",\"name\":\"other\"", now_ + 1, kWebId)});
    start(nullptr, "--as=48000000");
    std::vector<std::string> said_lines;
    ASSERT_TRUE(wait_for([&] {
        for (const std::string &l : said()) said_lines.push_back(l);
        return said_lines.size() >= 4;
    }));
    const int status = stop(SIGTERM);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string id = std::string(kId).substr(0, 12);
    const std::string web = std::string(kWebId).substr(0, 12);
    const std::string inspect =
        "out of memory reading the engine's details of container " + id + ": left out; still following the engine";
    const std::string capture =
        "out of memory reading the lines before container " + web + " died: left out; still following the engine";
    EXPECT_EQ(slurp(dir_ + "/stderr"), "hullmon: " + inspect + "\nhullmon: " + capture + "\n");
    EXPECT_EQ(said_lines, (std::vector<std::string>{
                              "<27>hullmon[PID]: " + inspect,
                              "<28>hullmon[PID]: container sick (" + id + ") is unhealthy",
                              "<27>hullmon[PID]: " + capture,
                              "<28>hullmon[PID]: container other (" + web + ") died with exit code 4",
                          }));
    // Both events are recorded, without what could not be read.
    EXPECT_EQ(slurp(state_ + "/events.jsonl"),
              "{\"t\":" + std::to_string(now_) + ",\"id\":\"" + id +
                  "\",\"name\":\"sick\",\"action\":\"health_status\",\"health\":\"unhealthy\"}\n"
                  "{\"t\":" +
                  std::to_string(now_ + 1) + ",\"id\":\"" + web +
                  "\",\"name\":\"other\",\"action\":\"die\",\"exit_code\":4}\n");
    EXPECT_EQ(slurp(state_ + "/lines.jsonl"), "");
}

}  // namespace
