/*
 * Tests path_has_entry and select_runtime against real folders. The RuntimeSearch fixture makes a
 * fresh folder under /tmp for each test, dir_with fills subfolders with files named like tools,
 * and TearDown removes the lot. Cases build PATH-like strings from those folders to show how
 * empty, relative and overlong elements are handled, and how a DOCKER_BIN value is taken,
 * preferred or refused.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine/runtime.h"
#include "scoped_env.h"

namespace {

// A scratch folder with bin folders holding empty files named like tools.
class RuntimeSearch : public testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the array must be writable and root_ is read
        // from it afterwards.
        char tmpl[] = "/tmp/hullmon-rt-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        root_ = tmpl;
    }
    // A folder left behind is a fault of the test: it says so.
    void TearDown() override { EXPECT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0) << root_; }

    std::string dir_with(const std::string &name, const std::vector<std::string> &tools) {
        std::string dir = root_ + "/" + name;
        mkdir(dir.c_str(), 0755);
        // Each tool is a one-byte file made by ofstream, which sets no execute bit, so a match
        // shows that a file of that name is enough.
        for (const std::string &t : tools) std::ofstream(dir + "/" + t).put('x');
        return dir;
    }

    std::string root_;
};

// Empty elements from leading, doubled or trailing colons are skipped, a relative element finds
// nothing, a trailing slash still finds the file, and the search goes on through later elements
// until one holds the name.
TEST_F(RuntimeSearch, PathElements) {
    std::string both = dir_with("both", {"docker", "podman"});
    std::string only_podman = dir_with("p", {"podman"});
    std::string only_docker = dir_with("d", {"docker"});
    std::string none = dir_with("none", {});
    const struct {
        std::string path;
        bool docker, podman;
    } cases[] = {
        {both, true, true},
        {"::" + only_docker + ":", true, false},
        {none + "::" + only_podman, false, true},
        {only_docker + "/", true, false},  // gives "//", which still names the file
        {none + ":", false, false},
        {":", false, false},
        {"", false, false},
        {"relative/dir", false, false},
        {none + ":" + none + ":" + only_docker, true, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(path_has_entry("docker", c.path.c_str()), c.docker) << c.path;
        EXPECT_EQ(path_has_entry("podman", c.path.c_str()), c.podman) << c.path;
    }
}

// The current folder holds docker, so if an empty element or a null PATH meant the current folder,
// the answer would be true.
TEST_F(RuntimeSearch, EmptyElementIsNotTheCurrentFolder) {
    std::string here = dir_with("cwd", {"docker"});
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(here.c_str()), 0);
    EXPECT_FALSE(path_has_entry("docker", ":"));
    EXPECT_FALSE(path_has_entry("docker", nullptr));
    // Goes back to the old working folder so later tests do not run inside one that TearDown
    // removes.
    ASSERT_EQ(chdir(old), 0);
}

TEST_F(RuntimeSearch, ElementLengthLimit) {
    // Elements of up to 1015 characters are tried for a six-letter name.
    std::string base = dir_with("long", {});
    std::string dir = base;
    // Adds 200-character components while more than 201 characters remain, creating each with
    // mkdir, then one last component that brings the length to exactly len, so every folder on the
    // way exists.
    auto grow_to = [&](size_t len) {
        while (len - dir.size() > 201) {
            dir += "/" + std::string(200, 'a');
            mkdir(dir.c_str(), 0755);
        }
        dir += "/" + std::string(len - dir.size() - 1, 'a');
        mkdir(dir.c_str(), 0755);
    };
    grow_to(1015);
    ASSERT_EQ(dir.size(), 1015u);
    std::ofstream(dir + "/docker").put('x');
    EXPECT_TRUE(path_has_entry("docker", dir.c_str()));
    // One more character and the element is skipped without a test.
    std::string longer = dir + "/b";
    mkdir(longer.c_str(), 0755);
    std::ofstream(longer + "/docker").put('x');
    // At 1017 characters (the element plus "/b") the docker file exists yet is not found, because
    // the element is longer than the search tries.
    EXPECT_FALSE(path_has_entry("docker", longer.c_str()));
}

// docker wins over podman wherever each sits in PATH, and an empty DOCKER_BIN counts as unset. A
// set one is taken as given and labelled custom, without looking at PATH. A value with a quote,
// line feed or carriage return, or of 512 bytes or more, leaves nothing available, with bin and
// label empty.
TEST_F(RuntimeSearch, Selection) {
    std::string both = dir_with("both", {"docker", "podman"});
    std::string only_podman = dir_with("p", {"podman"});
    std::string only_docker = dir_with("d", {"docker"});
    const struct {
        const char *what;
        std::string docker_bin;  // "(unset)" leaves it unset
        std::string path;
        bool available;
        std::string bin, label;
    } cases[] = {
        {"docker preferred even after podman", "(unset)", only_podman + ":" + only_docker, 1, "docker", "docker"},
        {"podman alone", "(unset)", only_podman, 1, "podman", "podman"},
        {"nothing", "(unset)", "/nonexistent", 0, "", ""},
        {"empty DOCKER_BIN ignored", "", both, 1, "docker", "docker"},
        {"custom", "/opt/x/docker", both, 1, "/opt/x/docker", "custom"},
        {"custom with backslashes", "C:\\tools\\docker.exe", "", 1, "C:\\tools\\docker.exe", "custom"},
        {"quote refused", "/opt/it's/docker", both, 0, "", ""},
        {"line feed refused", "/opt/x\n/docker", both, 0, "", ""},
        {"carriage return refused", "/opt/x\r", both, 0, "", ""},
        // A cut path could name another program: a path the runtime
        // selection cannot hold whole is refused like a quote.
        {"511 bytes, the most it holds", std::string(511, 'b'), "", 1, std::string(511, 'b'), "custom"},
        {"512 bytes refused", std::string(512, 'b'), both, 0, "", ""},
        {"600 bytes refused", std::string(600, 'b'), both, 0, "", ""},
    };
    for (const auto &c : cases) {
        runtime_selection rt;
        // Filling the selection with z first shows that select_runtime writes every field it is
        // checked on, terminators included.
        std::memset(&rt, 'z', sizeof rt);
        // The path is passed in directly rather than read from the environment, and a null
        // DOCKER_BIN stands for the unset case.
        select_runtime(&rt, c.docker_bin == "(unset)" ? nullptr : c.docker_bin.c_str(), c.path.c_str());
        EXPECT_EQ(rt.available, c.available) << c.what;
        EXPECT_EQ(std::string(rt.bin), c.bin) << c.what;
        EXPECT_EQ(std::string(rt.label), c.label) << c.what;
    }
}

}  // namespace
