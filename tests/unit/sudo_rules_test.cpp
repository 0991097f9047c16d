#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "engine/inspect_details.h"

// The sudo rules and the security guide spell out inspect's template
// whole. A rule that differs from kInspectFormat by one character refuses
// hullmon's own inspect on the sudo route, or allows another template: the
// rule is the only thing between www-data and every container's
// environment.

namespace {

std::string slurp(const std::string &relative) {
    std::ifstream in(std::string(HULLMON_SOURCE_DIR) + "/" + relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The template as a pattern of sudo's regular expressions: every character
// that means something there stands behind a backslash.
std::string escaped(const char *text) {
    std::string out;
    for (const char *p = text; *p; ++p) {
        if (std::strchr(".[{()*+?|^$\\", *p)) out += '\\';
        out += *p;
    }
    return out;
}

// Lines of a rule file that are not comments and name the subcommand.
int lines_naming(const std::string &rule, const std::string &word) {
    int count = 0;
    std::istringstream lines(rule);
    for (std::string line; std::getline(lines, line);) {
        if (line.find('#') == line.find_first_not_of(' ')) continue;
        if (line.find(word) != std::string::npos) ++count;
    }
    return count;
}

TEST(SudoRules, InspectIsTheTemplateAndNothingElse) {
    // One id or many: the rows ask for a whole page's containers in one
    // inspect. A + and not a bound: sudo repeats a group at most 255 times,
    // and a bounded repeat blows up sudo's compiled pattern.
    const std::string pattern =
        "^inspect --type container --format " + escaped(kInspectFormat) + "( [A-Za-z0-9_][A-Za-z0-9_.-]{0,127})+$";
    // sudo takes a pattern of at most 1024 characters, ^ and $ included;
    // docker's rule also needs room for an -H pinned in front.
    EXPECT_LE(pattern.size() + 64, 1024u);
    for (const char *engine : {"docker", "podman"}) {
        const std::string rule = slurp(std::string("deploy/sudoers/") + engine);
        ASSERT_FALSE(rule.empty()) << engine;
        const std::string line = std::string("/usr/bin/") + engine + " " + pattern;
        const size_t at = rule.find(line);
        ASSERT_NE(at, std::string::npos) << engine << " rule lacks:\n" << line;
        const char after = rule[at + line.size()];
        EXPECT_TRUE(after == '\n' || after == ',') << engine;
        EXPECT_EQ(lines_naming(rule, " ^inspect "), 1) << engine;
        EXPECT_EQ(lines_naming(rule, " inspect "), 0) << engine;
    }
    const std::string guide = slurp("docs/SECURITY.md");
    EXPECT_NE(guide.find(std::string("\n  ") + kInspectFormat + "\n"), std::string::npos)
        << "docs/SECURITY.md does not spell out the template";
}

}  // namespace
