/*
 * Checks which configuration directories are listed, and in what order, for a given executable
 * directory and environment. The table-driven cases set three environment variables through guards
 * that put the old values back, then compare the complete list, so a missing, extra or misplaced
 * entry fails. The remaining tests look up entries by kind and fill a list directly to reach its
 * limits on entries and path length. The environment belongs to the whole process, so the guards
 * must live until the calls under test have returned.
 */
#include "platform/ConfigDirs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using platform::ConfigDirs;

// Sets (or with nullopt removes) an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : name(name) {
        // The old value is copied before the change, because setenv or unsetenv may invalidate the
        // pointer that getenv returned.
        if (const char* old = getenv(name)) saved = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        // A variable that did not exist before is removed again; setting it to "" would leave it
        // present but empty.
        if (saved) setenv(name, saved->c_str(), 1);
        else unsetenv(name);
    }
    // A copy would restore the variable a second time, possibly after another guard had changed
    // it.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Kept as a pointer, so the name must outlive the guard; the string literals used here do.
    const char* name;
    std::optional<std::string> saved;
};

// Copies just the first count entries, so unused slots stay out of the comparison.
std::vector<std::string> listed(const ConfigDirs& dirs) {
    return std::vector<std::string>(dirs.dir, dirs.dir + dirs.count);
}

// In the three variables nullopt means not set, while "" means set but empty; the cases cover
// both. The name in what also becomes part of the test name, so it must be unique and made of
// letters and digits.
struct SearchCase {
    const char* what;
    std::optional<std::string> configDir, xdgConfigHome, home;
    std::string executableDir;
    bool restricted;
    std::vector<std::string> expected;
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.what; }

// Absolute, so that its length is what rules it out and not the check for relative paths.
const std::string longPath = "/" + std::string(platform::kConfigDirLength + 40, 'x');

class ConfigDirsTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(ConfigDirsTest, ListsTheDirectoriesInSearchOrder) {
    const SearchCase& c = GetParam();
    // All three variables are fixed in every case, so values from the caller's environment cannot
    // change the result.
    ScopedEnv configDir("TOLBRUN_CONFIG_DIR", c.configDir);
    ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(platform::configDirRestricted(), c.restricted);
    EXPECT_EQ(listed(platform::configDirs(c.executableDir.c_str())), c.expected);
}

// A too long TOLBRUN_CONFIG_DIR gives an empty list that still counts as restricted, and a too
// long XDG_CONFIG_HOME does not fall back to HOME. For an installed layout the system directory
// follows the prefix: /tmp/r/usr/lib/tolbrun gives /tmp/r/etc/tolbrun/, and
// /usr/local/lib/tolbrun/ gives /usr/local/etc/tolbrun/.
INSTANTIATE_TEST_SUITE_P(
    Cases, ConfigDirsTest,
    ::testing::Values(
        SearchCase{"ConfigDirAlone", "/srv/cfg", "/x", "/h", "/opt/t/", true, {"/srv/cfg/"}},
        SearchCase{"ConfigDirWithSeparator", "/srv/cfg/", std::nullopt, "/h", "/opt/t/", true,
                   {"/srv/cfg/"}},
        SearchCase{"ConfigDirTooLong", longPath, std::nullopt, "/h", "/opt/t/", true, {}},
        SearchCase{"EmptyConfigDirIsUnset", "", "/x", "/h", "/opt/t/", false,
                   {"/opt/t/", "/x/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"XdgConfigHome", std::nullopt, "/x/", "/h", "/opt/t/", false,
                   {"/opt/t/", "/x/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"HomeByDefault", std::nullopt, std::nullopt, "/h", "/opt/t", false,
                   {"/opt/t/", "/h/.config/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"EmptyXdgIsUnset", std::nullopt, "", "/h/", "/opt/t/", false,
                   {"/opt/t/", "/h/.config/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"RelativeXdgIsUnset", std::nullopt, "rel", "/h", "/opt/t/", false,
                   {"/opt/t/", "/h/.config/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"NoHome", std::nullopt, std::nullopt, std::nullopt, "/opt/t/", false,
                   {"/opt/t/", "/etc/tolbrun/"}},
        SearchCase{"UserDirTooLong", std::nullopt, longPath, "/h", "/opt/t/", false,
                   {"/opt/t/", "/etc/tolbrun/"}},
        // Installed layouts: never beside the programs, the prefix's system directory.
        SearchCase{"ThePackage", std::nullopt, std::nullopt, "/h", "/usr/lib/tolbrun/", false,
                   {"/h/.config/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"ThePackageUnpacked", std::nullopt, std::nullopt, "/h", "/tmp/r/usr/lib/tolbrun", false,
                   {"/h/.config/tolbrun/", "/tmp/r/etc/tolbrun/"}},
        SearchCase{"AnotherPrefix", std::nullopt, "/x", "/h", "/usr/local/lib/tolbrun/", false,
                   {"/x/tolbrun/", "/usr/local/etc/tolbrun/"}},
        SearchCase{"InstalledWithoutHome", std::nullopt, std::nullopt, std::nullopt, "/usr/lib/tolbrun/", false,
                   {"/etc/tolbrun/"}},
        SearchCase{"InstalledWithConfigDir", "/srv/cfg", std::nullopt, "/h", "/usr/lib/tolbrun/", true,
                   {"/srv/cfg/"}},
        SearchCase{"ABuildDirectoryNamedSo", std::nullopt, std::nullopt, "/h", "/src/lib/tolbrun/build/", false,
                   {"/src/lib/tolbrun/build/", "/h/.config/tolbrun/", "/etc/tolbrun/"}},
        SearchCase{"ALookAlikeName", std::nullopt, std::nullopt, "/h", "/opt/mylib/tolbrun/", false,
                   {"/opt/mylib/tolbrun/", "/h/.config/tolbrun/", "/etc/tolbrun/"}}),
    [](const ::testing::TestParamInfo<SearchCase>& info) { return std::string(info.param.what); });

TEST(ConfigDirs, KnowsWhatEachDirectoryIs) {
    ScopedEnv configDir("TOLBRUN_CONFIG_DIR", std::nullopt);
    ScopedEnv home("HOME", "/h");
    const ConfigDirs portable = platform::configDirs("/opt/t/");
    EXPECT_EQ(portable.indexOf(platform::ConfigDirKind::executable), 0);
    EXPECT_EQ(portable.indexOf(platform::ConfigDirKind::user), 1);
    EXPECT_EQ(portable.indexOf(platform::ConfigDirKind::system), 2);
    const ConfigDirs installed = platform::configDirs("/usr/lib/tolbrun/");
    // A kind that is not listed gives -1, and the later entries move up by one.
    EXPECT_EQ(installed.indexOf(platform::ConfigDirKind::executable), -1);
    EXPECT_EQ(installed.indexOf(platform::ConfigDirKind::user), 0);
    EXPECT_EQ(installed.indexOf(platform::ConfigDirKind::system), 1);
    EXPECT_TRUE(platform::installedLayout("/usr/lib/tolbrun"));
    EXPECT_FALSE(platform::installedLayout("/usr/lib/"));
}

TEST(AppendConfigDir, FillsTheListAndNoMore) {
    ConfigDirs dirs;
    // The list takes three entries, so /d is dropped. /a and /b/ both end up with a single
    // separator before sub.
    for (const char* dir : {"/a", "/b/", "/c", "/d"}) platform::appendConfigDir(dirs, dir, "sub");
    EXPECT_EQ(listed(dirs), (std::vector<std::string>{"/a/sub/", "/b/sub/", "/c/sub/"}));
}

// The finished path, separator included, must be shorter than the limit. With a limit of 100, 98
// characters plus the separator make 99 and fit; 99 plus the separator make 100 and are refused,
// leaving the list as it was.
TEST(AppendConfigDir, APathOneShortOfTheLimitFitsItsSeparator) {
    ConfigDirs dirs;
    const std::string fits(platform::kConfigDirLength - 2, 'x');
    platform::appendConfigDir(dirs, fits.c_str());
    platform::appendConfigDir(dirs, (fits + "y").c_str());
    EXPECT_EQ(listed(dirs), std::vector<std::string>{fits + "/"});
}

}  // namespace
