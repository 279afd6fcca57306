// Test helpers: temporary directories and runs of the real binary.
#pragma once
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace testing_support {

namespace fs = std::filesystem;

// A fresh directory, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return dir; }
    fs::path operator/(const std::string& name) const { return dir / name; }

private:
    fs::path dir;
};

std::string readFile(const fs::path& file);
void writeFile(const fs::path& file, const std::string& text);

struct RunResult {
    int status = -1;     // exit status, or 128 + signal
    std::string output;  // standard output and standard error, interleaved as written
};

// Runs program with args in workDir, feeding input on standard input (then end of input).
// extraEnv holds "NAME=value" entries added to the environment.
RunResult runProcess(const fs::path& program, const std::vector<std::string>& args,
                     const std::string& input = "", const fs::path& workDir = {},
                     const std::vector<std::string>& extraEnv = {}, int timeoutSeconds = 300);

// One step of a dialogue with a running program, as an operator at its console: once the
// output holds awaited (after where the last step's awaited text was found), act runs and
// reply goes to standard input. After the last step standard input ends.
struct DialogueStep {
    std::string awaited;
    std::function<void()> act;
    std::string reply;
};

RunResult runDialogue(const fs::path& program, const std::vector<std::string>& args,
                      const std::vector<DialogueStep>& steps, const fs::path& workDir = {},
                      const std::vector<std::string>& extraEnv = {}, int timeoutSeconds = 300);

// A copy of the tolbrun binary in its own directory, with the shipped fenwax.cfg,
// pic.cfg and (when built) the simulated board's port library and simboard.cfg beside it.
// Tests then rewrite whichever file they need.
class Installation {
public:
    explicit Installation(bool withConfig = true);
    const fs::path& dir() const { return temp.path(); }
    fs::path operator/(const std::string& name) const { return temp / name; }
    fs::path binary() const { return temp / "tolbrun"; }
    RunResult run(const std::vector<std::string>& args, const std::string& input = "",
                  const std::vector<std::string>& extraEnv = {}) const;
    RunResult dialogue(const std::vector<std::string>& args, const std::vector<DialogueStep>& steps,
                       const std::vector<std::string>& extraEnv = {}) const;

private:
    TempDir temp;
};

// Points the installation's fenwax.cfg at the FT232H stand-in (access=ftdi, ftdilib=) and
// puts the stand-in beside the binary.
void useAdapter(const Installation& inst);

// The count in the simulated board log's last totals line, -1 without one.
long boardLogTotal(const fs::path& logFile, const std::string& name);

// The gpasm-built fixture of that name (e.g. "blink84" for fixtures/blink84.hex).
fs::path fixture(const std::string& name);

}  // namespace testing_support
