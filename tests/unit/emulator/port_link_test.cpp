/*
 * Runs PortLink against the real file system, in a fresh temporary directory for each fixture
 * test, and checks both what create() reports and what is left on disk. A successful create()
 * fills path(), while a refused one returns false with a message; remove() and the end of the
 * object's life take away the link only while it is still its own. portsFolder() is tested apart
 * from the fixture, because its answer depends on environment variables and not on files.
 */
#include "tools/emulator/port_link.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

// The link that makes a COM name of the configuration program open the emulator's
// terminal: where it goes, what it replaces, and that it leaves with the run.

namespace vextan::emulator::tool {
namespace {

namespace fs = std::filesystem;

class PortLinkTest : public ::testing::Test {
protected:
    PortLinkTest() {
        std::string tmpl = (fs::temp_directory_path() / "vextan-link-XXXXXX").string();
        // mkdtemp() writes the generated name over the X characters in place, so the template has
        // to be a writable string and not a literal.
        m_dir = ::mkdtemp(tmpl.data());
        // Stand-ins for two terminals; a link only has to point at them.
        std::ofstream(m_dir / "pts3").put('x');
        // With a second target, a test can tell a link made by this object from one made by
        // somebody else.
        std::ofstream(m_dir / "pts4").put('x');
    }
    ~PortLinkTest() override {
        std::error_code ec;
        // The error_code overload reports a failed cleanup without throwing; an exception leaving
        // a destructor would end the test program.
        fs::remove_all(m_dir, ec);
    }
    [[nodiscard]] std::string at(const std::string& relative) const {
        return (m_dir / relative).string();
    }

    fs::path m_dir;
};

TEST_F(PortLinkTest, MakesTheFoldersAndALinkToTheTerminal) {
    const std::string folder = at("config/vextan/ports");
    PortLink link;
    std::string error;
    ASSERT_TRUE(link.create(folder, "com7", at("pts3"), error)) << error;
    EXPECT_EQ(link.path(), folder + "/com7");
    ASSERT_TRUE(fs::is_symlink(folder + "/com7"));
    EXPECT_EQ(fs::read_symlink(folder + "/com7"), fs::path(at("pts3")));
    EXPECT_EQ(error, "");
}

TEST_F(PortLinkTest, IsRemovedAtTheEndOfTheRun) {
    const std::string name = at("com2");
    {
        // The inner block stands for the run: no call to remove() is made, so the destructor has
        // to take the link away.
        PortLink link;
        std::string error;
        ASSERT_TRUE(link.create(m_dir.string(), "com2", at("pts3"), error)) << error;
        ASSERT_TRUE(fs::is_symlink(name));
    }
    // symlink_status() looks at the link itself. A plain exists() would follow it and also be
    // false for a dangling link left behind.
    EXPECT_FALSE(fs::exists(fs::symlink_status(name)));
    EXPECT_TRUE(fs::exists(at("pts3"))) << "the terminal went with the link";
}

TEST_F(PortLinkTest, ReplacesALinkLeftByACrashedRun) {
    // The old link points at pts4 and the new one at pts3, so the target shows a real replacement.
    fs::create_symlink(at("pts4"), at("com1"));
    PortLink link;
    std::string error;
    ASSERT_TRUE(link.create(m_dir.string(), "com1", at("pts3"), error)) << error;
    EXPECT_EQ(fs::read_symlink(at("com1")), fs::path(at("pts3")));
}

TEST_F(PortLinkTest, LeavesALinkThatAnotherRunHasTakenOver) {
    PortLink link;
    std::string error;
    ASSERT_TRUE(link.create(m_dir.string(), "com1", at("pts3"), error)) << error;
    // The name stays the same but now leads to pts4, so remove() cannot go by the name alone.
    fs::remove(at("com1"));
    fs::create_symlink(at("pts4"), at("com1"));
    link.remove();
    ASSERT_TRUE(fs::is_symlink(at("com1")));
    EXPECT_EQ(fs::read_symlink(at("com1")), fs::path(at("pts4")));
    EXPECT_EQ(link.path(), "");
}

TEST_F(PortLinkTest, RefusesToReplaceAnythingButALink) {
    std::ofstream(at("com5")) << "keep";
    PortLink link;
    std::string error;
    EXPECT_FALSE(link.create(m_dir.string(), "com5", at("pts3"), error));
    EXPECT_EQ(error, at("com5") + " exists and is not a link");
    EXPECT_EQ(link.path(), "");
    EXPECT_FALSE(fs::is_symlink(at("com5")));
    std::ifstream in(at("com5"));
    std::string kept;
    in >> kept;
    EXPECT_EQ(kept, "keep");
}

TEST_F(PortLinkTest, RefusesAFolderThatIsAFile) {
    PortLink link;
    std::string error;
    EXPECT_FALSE(link.create(at("pts3"), "com1", at("pts4"), error));
    EXPECT_EQ(error, at("pts3") + " is not a folder");
    EXPECT_EQ(link.path(), "");
}

TEST_F(PortLinkTest, RefusesAFolderBelowAFile) {
    PortLink link;
    std::string error;
    EXPECT_FALSE(link.create(at("pts3/ports"), "com1", at("pts4"), error));
    // rfind() from position 0 can match only at the start, which makes this a prefix test; the
    // system's own error text after the colon is left open.
    EXPECT_EQ(error.rfind("cannot make " + at("pts3/ports") + ": ", 0), 0u) << error;
}

/// Sets an environment variable for the length of a test, or unsets it.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : m_name(name) {
        // The old value is copied before the variable changes, since setenv() may invalidate the
        // pointer from getenv().
        if (const char* old = std::getenv(name)) m_old = old;
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
    }
    ~ScopedEnv() {
        if (m_old) {
            ::setenv(m_name, m_old->c_str(), 1);
        } else {
            ::unsetenv(m_name);
        }
    }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the tests pass literals.
    const char* m_name;
    // Empty means the variable was not set, which differs from being set to an empty text.
    std::optional<std::string> m_old;
};

TEST(PortsFolder, GivenFolderElseTheConfigurationFolder) {
    const ScopedEnv home("HOME", "/home/op");
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", "/xdg");
        EXPECT_EQ(portsFolder("/given"), "/given");
        EXPECT_EQ(portsFolder(""), "/xdg/vextan/ports");
    }
    {
        const ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
        EXPECT_EQ(portsFolder(""), "/home/op/.config/vextan/ports");
    }
    {
        // A relative XDG_CONFIG_HOME is not to be used.
        const ScopedEnv xdg("XDG_CONFIG_HOME", "relative");
        EXPECT_EQ(portsFolder(""), "/home/op/.config/vextan/ports");
    }
}

}  // namespace
}  // namespace vextan::emulator::tool
