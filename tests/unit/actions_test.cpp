// The actions driven in process: a request record as main would read it,
// serve_request, and the fake runner standing in for the runtime. Each
// case holds the whole reply (head and body) and the command lines that
// ran; a request's commands may run together, so they compare as a set.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <set>
#include <string>

#include "cgi/request.h"
#include "engine/inspect_details.h"
#include "expected_page.h"
#include "fake_runner.h"
#include "memory_stream.h"
#include "reply/version.h"
#include "serve.h"
#include "utc_text.h"

namespace {

const char kBin[] = "/usr/bin/docker";
const std::string kListing =
    "'/usr/bin/docker' ps -a --format '{{.ID}}|{{.Names}}|{{.Image}}|{{.State}}|{{.Status}}|{{.Ports}}' 2>&1";
const std::string kUsage = "'/usr/bin/docker' stats --no-stream --format '{{.ID}}|{{.CPUPerc}}|{{.MemUsage}}' 2>&1";

const std::string kHead =
    "Content-Type: application/json; charset=utf-8\r\nCache-Control: no-store\r\nX-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n\r\n";
const std::string kConflict = "Status: 409 Conflict\r\n" + kHead;
const std::string kListStart = kHead +
                               "{\"ok\":true,\"action\":\"list\",\"plugin\":\"hullmon\",\"slug\":\"docker\","
                               "\"version\":\"" HULLMON_VERSION "\","
                               "\"runtime\":{\"available\":true,\"bin\":\"/usr/bin/docker\",\"label\":\"custom\"},";
const std::string kNoRows =
    ",\"utc\":\"{UTC}\",\"count\":0,\"summary\":{\"total\":0,\"running\":0,\"exited\":0,\"paused\":0,\"other\":0},"
    "\"containers\":[]}\n";

// What the runtime prints for the list cases.
const std::string kPsText = "3f2a1b|web|nginx:1.25|running|Up 3 hours|0.0.0.0:8080->80/tcp\r\n"
                            "9c8d7e|db|postgres:16|exited|Exited (0) 5 minutes ago|\n";
const std::string kStatsText = "3f2a1b|0.50%|10MiB / 1GiB\n9c8d7e|0.00%|0B / 0B\n";
const std::string kDaemonDown = "Cannot connect to the Docker daemon at unix:///var/run/docker.sock.\n";

std::string two_rows(const std::string &web_cpu, const std::string &web_mem, const std::string &db_cpu,
                     const std::string &db_mem) {
    return ",\"utc\":\"{UTC}\",\"count\":2,\"summary\":{\"total\":2,\"running\":1,\"exited\":1,\"paused\":0,\"other\":0},"
           "\"containers\":["
           "{\"id\":\"3f2a1b\",\"short\":\"3f2a1b\",\"name\":\"web\",\"image\":\"nginx:1.25\",\"state\":\"running\","
           "\"status\":\"Up 3 hours\",\"ports\":\"0.0.0.0:8080->80/tcp\",\"cpu\":\"" +
           web_cpu + "\",\"mem\":\"" + web_mem +
           "\"},"
           "{\"id\":\"9c8d7e\",\"short\":\"9c8d7e\",\"name\":\"db\",\"image\":\"postgres:16\",\"state\":\"exited\","
           "\"status\":\"Exited (0) 5 minutes ago\",\"ports\":\"\",\"cpu\":\"" +
           db_cpu + "\",\"mem\":\"" + db_mem + "\"}]}\n";
}

fake_reply prints(const std::string &text, int status = 0) {
    fake_reply r;
    r.text = text;
    r.status = status;
    return r;
}

fake_reply hangs_after(const std::string &text) {
    fake_reply r;
    r.text = text;
    r.hangs = true;
    return r;
}

// want with {UTC} as the time text of one of the seconds the call spanned,
// the one that matches got when there is one.
std::string with_time(std::string want, time_t from, time_t to, const std::string &got) {
    const size_t at = want.find("{UTC}");
    if (at == std::string::npos) return want;
    std::string tried;
    for (time_t t = from; t <= to; ++t) {
        tried = want;
        tried.replace(at, 5, libc_utc(t));
        if (tried == got) break;
    }
    return tried;
}

struct action_case {
    const char *name;
    const char *query;
    bool post;
    // The browser's headers; null when not sent.
    const char *fetch_site;
    const char *origin;
    const char *host;
    int timeout_seconds;
    std::map<std::string, fake_reply> replies;  // by verb
    std::string want;                           // the whole reply; {UTC} for the time text
    std::multiset<std::string> ran;             // the command lines run
    const char *body = nullptr;                 // the kept POST body, when there is one
};

void run_case(const action_case &c) {
    SCOPED_TRACE(c.name);
    request req = {};
    req.query = c.query;
    req.query_set = true;
    req.is_post = c.post;
    req.docker_bin = kBin;
    req.path = "/usr/bin:/bin";
    req.sec_fetch_site = c.fetch_site;
    req.origin = c.origin;
    req.host = c.host;
    req.timeout_seconds = c.timeout_seconds;
    if (c.body) req.body.reset(strdup(c.body));

    fake_runner runner;
    runner.replies = c.replies;
    runner.deadline_seconds = c.timeout_seconds;

    const time_t from = std::time(nullptr);
    const std::string got = written_by([&](FILE *out) { serve_request(out, req, runner); });
    const time_t to = std::time(nullptr);

    EXPECT_EQ(got, with_time(c.want, from, to, got));
    EXPECT_EQ(std::multiset<std::string>(runner.commands.begin(), runner.commands.end()), c.ran);
}

// A request of `query` (a POST with no body when `post`) from a script: no
// browser headers, the 30 s deadline, a runtime that prints nothing. The
// query names the case.
void run_plain(const std::string &query, bool post, const std::string &want, const std::multiset<std::string> &ran) {
    run_case(action_case{query.c_str(), query.c_str(), post, nullptr, nullptr, nullptr, 30, {}, want, ran});
}

TEST(Actions, ListRunsBothCommandsAndReportsWhatTheyLeft) {
    const action_case cases[] = {
        {"both commands answer",
         "action=list",
         false,
         nullptr,
         nullptr,
         nullptr,
         30,
         {{"ps", prints(kPsText)}, {"stats", prints(kStatsText)}},
         kListStart + "\"daemon_available\":true" + two_rows("0.50%", "10MiB / 1GiB", "0.00%", "0B / 0B"),
         {kListing, kUsage}},
        {"the listing fails: the daemon did not answer, the usage command ran all the same",
         "action=list",
         false,
         nullptr,
         nullptr,
         nullptr,
         30,
         {{"ps", prints(kDaemonDown, 1)}, {"stats", prints(kDaemonDown, 1)}},
         kListStart +
             "\"daemon_available\":false,\"error\":\"Cannot connect to the Docker daemon at "
             "unix:///var/run/docker.sock.\\n\"" +
             kNoRows,
         {kListing, kUsage}},
        {"the listing hangs after a partial line: its text and the deadline's line as the error",
         "action=list",
         false,
         nullptr,
         nullptr,
         nullptr,
         2,
         {{"ps", hangs_after("3f2a1b|web|ngi")}, {"stats", prints(kStatsText)}},
         kListStart + "\"daemon_available\":false,\"error\":\"3f2a1b|web|ngi\\nhullmon: timed out after 2 s\\n\"" +
             kNoRows,
         {kListing, kUsage}},
        {"both hang without a word (format=json: the listing)",
         "format=json",
         false,
         nullptr,
         nullptr,
         nullptr,
         30,
         {{"ps", hangs_after("")}, {"stats", hangs_after("")}},
         kListStart + "\"daemon_available\":false,\"error\":\"hullmon: timed out after 30 s\\n\"" + kNoRows,
         {kListing, kUsage}},
        {"the usage command alone hangs: the rows come without usage",
         "action=list",
         false,
         nullptr,
         nullptr,
         nullptr,
         30,
         {{"ps", prints(kPsText)}, {"stats", hangs_after("3f2a1b|0.50%|10MiB / 1GiB\n")}},
         kListStart + "\"daemon_available\":true" + two_rows("", "", "", ""),
         {kListing, kUsage}},
    };
    for (const action_case &c : cases) run_case(c);
}

// usage=0 asks for the rows alone: only the listing runs, and the reply is
// that of a usage command that printed nothing. Any other value is a full
// list.
TEST(Actions, ListUsageZeroRunsTheListingAlone) {
    const std::map<std::string, fake_reply> answers = {{"ps", prints(kPsText)}, {"stats", prints(kStatsText)}};
    const std::string full =
        kListStart + "\"daemon_available\":true" + two_rows("0.50%", "10MiB / 1GiB", "0.00%", "0B / 0B");
    const std::string rows_alone = kListStart + "\"daemon_available\":true" + two_rows("", "", "", "");
    const struct {
        const char *name;
        const char *query;
        const char *body;  // a POST's body; null: a GET
        bool rows_alone;   // the listing alone runs
    } rows[] = {
        {"usage=0", "action=list&usage=0", nullptr, true},
        {"usage=0 first", "usage=0&action=list", nullptr, true},
        {"usage=0 encoded", "action=list&usage=%30", nullptr, true},
        {"usage=0 in a POST body", "action=list", "usage=0", true},
        {"an empty usage in the query, 0 in the body", "action=list&usage=", "usage=0", true},
        {"the query's usage wins over the body's", "action=list&usage=1", "usage=0", false},
        {"usage=1", "action=list&usage=1", nullptr, false},
        {"usage empty", "action=list&usage=", nullptr, false},
        {"usage=00", "action=list&usage=00", nullptr, false},
        {"usage=false", "action=list&usage=false", nullptr, false},
        {"usage=0 and more, cut", "action=list&usage=0000000000", nullptr, false},
    };
    for (const auto &r : rows) {
        run_case(action_case{
            r.name, r.query, r.body != nullptr, nullptr, nullptr, nullptr, 30, answers,
            r.rows_alone ? rows_alone : full,
            r.rows_alone ? std::multiset<std::string>{kListing} : std::multiset<std::string>{kListing, kUsage},
            r.body});
    }
    const action_case cases[] = {
        {"usage=0 on another action",
         "action=logs&cid=web&usage=0",
         false,
         nullptr,
         nullptr,
         nullptr,
         30,
         {{"logs", prints("one\n")}},
         kHead + "{\"ok\":true,\"action\":\"logs\",\"cid\":\"web\",\"tail\":100,\"exit_code\":0,"
                 "\"lines\":[\"one\"],\"text\":\"one\\n\"}\n",
         {"'/usr/bin/docker' logs --tail 100 web 2>&1"}},
        {"usage=0 with a failed listing",
         "action=list&usage=0",
         false,
         nullptr,
         nullptr,
         nullptr,
         30,
         {{"ps", prints(kDaemonDown, 1)}, {"stats", prints(kStatsText)}},
         kListStart +
             "\"daemon_available\":false,\"error\":\"Cannot connect to the Docker daemon at "
             "unix:///var/run/docker.sock.\\n\"" +
             kNoRows,
         {kListing}},
    };
    for (const action_case &c : cases) run_case(c);
}

// A command the deadline ended reports 124, as docs/API.md promises: the
// fake runner takes that status and the note from the process runner's
// own constant and writer, so the 124 written here holds the runner to it.
TEST(Actions, LogsControlInspectTimedOutAre409With124) {
    const action_case cases[] = {
        {"logs: the lines printed so far, then the deadline's line",
         "action=logs&cid=web",
         false,
         nullptr,
         nullptr,
         nullptr,
         5,
         {{"logs", hangs_after("line one\r\nline two")}},
         kConflict + "{\"ok\":false,\"action\":\"logs\",\"cid\":\"web\",\"tail\":100,\"exit_code\":124,"
                     "\"lines\":[\"line one\",\"line two\",\"hullmon: timed out after 5 s\"],"
                     "\"text\":\"line one\\nline two\\nhullmon: timed out after 5 s\\n\"}\n",
         {"'/usr/bin/docker' logs --tail 100 web 2>&1"}},
        {"control: the output so far, then the deadline's line",
         "action=control&op=stop&cid=web",
         true,
         nullptr,
         nullptr,
         nullptr,
         3600,
         {{"stop", hangs_after("Stopping web\n")}},
         kConflict + "{\"ok\":false,\"action\":\"control\",\"op\":\"stop\",\"cid\":\"web\",\"exit_code\":124,"
                     "\"output\":\"Stopping web\\nhullmon: timed out after 3600 s\\n\",\"utc\":\"{UTC}\"}\n",
         {"'/usr/bin/docker' stop web 2>&1"}},
        {"inspect: no details from a cut output, and not a byte of it: the deadline's line",
         "action=inspect&cid=web",
         false,
         nullptr,
         nullptr,
         nullptr,
         5,
         {{"inspect", hangs_after("{\"id\":\"abc\",\"ev\":[\"SECRET")}},
         kConflict + "{\"ok\":false,\"action\":\"inspect\",\"cid\":\"web\",\"exit_code\":124,"
                     "\"text\":\"hullmon: timed out after 5 s\\n\"}\n",
         {std::string("'/usr/bin/docker' inspect --type container --format '") + kInspectFormat + "' web"}},
        {"rows: no rows from a cut output, and not a byte of it",
         "action=rows&cids=web,db",
         false,
         nullptr,
         nullptr,
         nullptr,
         5,
         {{"inspect", hangs_after("{\"id\":\"abc\",\"ev\":[\"SECRET")}},
         kConflict + "{\"ok\":false,\"action\":\"rows\",\"exit_code\":124,"
                     "\"text\":\"hullmon: timed out after 5 s\\n\"}\n",
         {std::string("'/usr/bin/docker' inspect --type container --format '") + kInspectFormat + "' web db"}},
    };
    for (const action_case &c : cases) run_case(c);
}

TEST(Actions, ControlFromAnotherOriginRunsNothing) {
    const std::string refused = "Status: 403 Forbidden\r\n" + kHead +
                                "{\"ok\":false,\"error\":\"cross_origin\","
                                "\"message\":\"control requests must come from the dashboard page itself\"}\n";
    const std::string restarted = kHead + "{\"ok\":true,\"action\":\"control\",\"op\":\"restart\",\"cid\":\"web\","
                                          "\"exit_code\":0,\"output\":\"web\\n\",\"utc\":\"{UTC}\"}\n";
    const std::string restart = "'/usr/bin/docker' restart web 2>&1";
    const std::map<std::string, fake_reply> answers = {{"restart", prints("web\n")}};
    const char *const query = "action=control&op=restart&cid=web";
    const struct {
        const char *name;
        // The browser's headers; null when not sent.
        const char *fetch_site;
        const char *origin;
        const char *host;
        bool runs;  // the restart runs; else the request is refused
    } rows[] = {
        {"a page of another site", "cross-site", "http://evil.example", "node:8080", false},
        {"a sibling site", "same-site", nullptr, "node:8080", false},
        {"an empty Sec-Fetch-Site", "", nullptr, "node:8080", false},
        {"an Origin of another host", nullptr, "https://evil.example", "node:8080", false},
        {"an opaque Origin", nullptr, "null", "node:8080", false},
        {"an Origin without a Host to match", nullptr, "http://node:8080", nullptr, false},
        {"the dashboard page itself", "same-origin", "http://node:8080", "node:8080", true},
        {"an Origin equal to Host but for case", nullptr, "HTTP://Node:8080", "node:8080", true},
        {"a script that sends neither header", nullptr, nullptr, "node:8080", true},
    };
    for (const auto &r : rows) {
        run_case(action_case{r.name, query, true, r.fetch_site, r.origin, r.host, 30, answers,
                             r.runs ? restarted : refused,
                             r.runs ? std::multiset<std::string>{restart} : std::multiset<std::string>{}});
    }
}

// The choice serve_request makes once the password has passed: JSON when
// the query text holds "action=" or "format=json", or a POST body holds
// "action=" (plain searches, blind to segments and encoding); else the
// page, embedded when the query's embed is exactly "1" or "true" once
// decoded (the addresses of tests/fixtures/embed_addresses.txt, below). The
// body never decides the embedding.
TEST(Serve, PageOrJsonAndEmbed) {
    const std::string list = kListStart + "\"daemon_available\":true" + kNoRows;
    const std::string page = expected_page(false);
    const std::string embedded = expected_page(true);
    const struct {
        const char *query;
        const char *body;  // a POST's body; null: a GET
        const std::string &want;
    } rows[] = {
        {"action=list", nullptr, list},    {"format=json", nullptr, list},
        {"xaction=1", nullptr, list},      {"cid=action=5", nullptr, list},
        {"format=jsonp", nullptr, list},   {"embed=1&format=json", nullptr, list},
        {"", "action=list", list},         {"ACTION=list", nullptr, page},
        {"action%3Dlist", nullptr, page},  {"", nullptr, page},
        {"", "op=start&cid=web", page},    {"embed=1", nullptr, embedded},
        {"embed=1", "op=start", embedded}, {"", "embed=1", page},
    };
    for (const auto &r : rows) {
        const bool json = &r.want == &list;
        const std::string name = std::string(r.query) + (r.body ? std::string(" + POST body ") + r.body : "");
        run_case(action_case{name.c_str(),
                             r.query,
                             r.body != nullptr,
                             nullptr,
                             nullptr,
                             nullptr,
                             30,
                             {},
                             r.want,
                             json ? std::multiset<std::string>{kListing, kUsage} : std::multiset<std::string>{},
                             r.body});
    }
}

// The page for each address of the table the browser test reads too: the
// server alone decides whether the page is embedded, and the page follows
// the mark it writes.
TEST(Serve, EmbedAddresses) {
    std::ifstream table(HULLMON_FIXTURES "/embed_addresses.txt");
    ASSERT_TRUE(table) << "tests/fixtures/embed_addresses.txt";
    std::string line;
    int rows = 0;
    while (std::getline(table, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        const std::string query = line.substr(tab + 1);
        const bool embedded = line.substr(0, tab) == "yes";
        ASSERT_TRUE(embedded || line.substr(0, tab) == "no") << line;
        run_plain(query, false, expected_page(embedded), {});
        ++rows;
    }
    EXPECT_GT(rows, 0);
}

// A query value: letters and digits as they are, every other byte
// %XX-encoded (the cid's buffer counts encoded characters).
std::string encoded(const std::string &text) {
    std::string out;
    char hex[4];
    for (unsigned char c : text) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) {
            out += static_cast<char>(c);
        } else {
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

// A container identifier reaches a command line bare, so logs and control
// refuse every one that could be read as an option, a path or shell text,
// and run nothing; the identifiers at the edge of the rule do run.
TEST(Actions, CidsRefusedBeforeAnyCommandLine) {
    const std::string control_refused =
        "Status: 400 Bad Request\r\n" + kHead +
        "{\"ok\":false,\"error\":\"invalid_cid\","
        "\"message\":\"cid must match [A-Za-z0-9_.-]{1,128} and may not start with - or .\"}\n";
    const struct {
        std::string cid;
        std::string echoed;  // as the logs refusal echoes it, JSON-escaped
    } refused[] = {
        {"", ""},
        {"-rf", "-rf"},
        {"--help", "--help"},
        {".", "."},
        {"../etc", "../etc"},
        {"a/b", "a/b"},
        {"a b", "a b"},
        {"web;reboot", "web;reboot"},
        {"web&&reboot", "web&&reboot"},
        {"a|b", "a|b"},
        {"$(reboot)", "$(reboot)"},
        {"`reboot`", "`reboot`"},
        {"a'b", "a'b"},
        {"a\"b", "a\\\"b"},
        {"a\nb", "a\\nb"},
        {"a\tb", "a\\tb"},
        {"a%b", "a%b"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
        {std::string(129, 'a'), std::string(129, 'a')},
    };
    for (const auto &r : refused) {
        // logs and inspect echo the cid they refuse; control does not.
        for (const char *action : {"logs", "inspect"}) {
            const std::string query = std::string("action=") + action + "&cid=" + encoded(r.cid);
            run_plain(query, false,
                      "Status: 400 Bad Request\r\n" + kHead + "{\"ok\":false,\"error\":\"invalid_cid\",\"cid\":\"" +
                          r.echoed + "\"}\n",
                      {});
        }
        const std::string control = "action=control&op=stop&cid=" + encoded(r.cid);
        run_plain(control, true, control_refused, {});
    }

    for (const std::string &cid : {std::string("_abc"), std::string("web_1.2-x"), std::string(128, 'a')}) {
        const std::string logs = "action=logs&cid=" + cid;
        const std::string control = "action=control&op=stop&cid=" + cid;
        run_plain(logs, false,
                  kHead + "{\"ok\":true,\"action\":\"logs\",\"cid\":\"" + cid +
                      "\",\"tail\":100,\"exit_code\":0,\"lines\":[],\"text\":\"\"}\n",
                  {"'/usr/bin/docker' logs --tail 100 " + cid + " 2>&1"});
        run_plain(control, true,
                  kHead + "{\"ok\":true,\"action\":\"control\",\"op\":\"stop\",\"cid\":\"" + cid +
                      "\",\"exit_code\":0,\"output\":\"\",\"utc\":\"{UTC}\"}\n",
                  {"'/usr/bin/docker' stop " + cid + " 2>&1"});
    }
}

}  // namespace
