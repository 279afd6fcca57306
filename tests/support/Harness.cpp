/*
 * Runs a program as a child process and collects its output, feeding its standard input either as
 * one text or step by step as awaited output appears. Both ways start with spawn, run a collecting
 * loop until the output ends or time runs out, and close with finish, which waits for the child
 * and reduces its end to one number. Installation gives the binary a directory of its own to run
 * in, and smaller helpers handle files, port settings and board logs.
 */
#include "support/Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

extern char** environ;

namespace testing_support {

TempDir::TempDir() {
    std::string pattern = (fs::temp_directory_path() / "tolbrun-test-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs the string's own writable buffer, and pattern
    // holds the real name afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
}

TempDir::~TempDir() {
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    std::error_code ignored;
    fs::remove_all(dir, ignored);
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
}

namespace {

// Writing and reading share one loop because pipes have limited room: a child blocked on a full
// output pipe would stop reading its input, and a parent that wrote everything first would then
// wait forever.
void feedAndCollect(int inFd, int outFd, const std::string& input, std::string& output,
                    pid_t child, int timeoutSeconds) {
    size_t written = 0;
    // Closing the pipe is what gives the child end of input. The value -1 marks it closed and
    // takes it out of the poll.
    if (input.empty()) { close(inFd); inFd = -1; }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    char buf[4096];
    while (outFd >= 0) {
        pollfd fds[2] = {{outFd, POLLIN, 0}, {inFd, POLLOUT, 0}};
        // The 100 ms limit brings the loop round to the deadline check even when the child prints
        // nothing.
        int n = poll(fds, inFd >= 0 ? 2 : 1, 100);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            output += "\n[harness: timeout]\n";
            break;
        }
        if (n <= 0) continue;
        // Any event counts, not just POLLIN: a hang-up must also lead to read, which returns what
        // is left and then 0, ending the loop.
        if (fds[0].revents) {
            ssize_t got = read(outFd, buf, sizeof buf);
            if (got <= 0) break;
            output.append(buf, static_cast<size_t>(got));
        }
        if (inFd >= 0 && fds[1].revents) {
            // A pipe may accept only part of the text, so written keeps the position. A failed
            // write closes the input, but output is still collected.
            ssize_t put = write(inFd, input.data() + written, input.size() - written);
            if (put > 0) written += static_cast<size_t>(put);
            if (put <= 0 || written == input.size()) { close(inFd); inFd = -1; }
        }
    }
    if (inFd >= 0) close(inFd);
    close(outFd);
}

// Talks with the child step by step; the output is collected throughout.
void converse(int inFd, int outFd, const std::vector<DialogueStep>& steps, std::string& output, pid_t child,
              int timeoutSeconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeoutSeconds);
    size_t step = 0;
    size_t searchFrom = 0;
    char buf[4096];
    if (steps.empty()) { close(inFd); inFd = -1; }
    while (outFd >= 0) {
        if (inFd >= 0 && step < steps.size()) {
            // The search comes before the poll, so output that has already arrived can satisfy
            // several steps in a row without waiting for more.
            const size_t at = output.find(steps[step].awaited, searchFrom);
            if (at != std::string::npos) {
                // Searching on from the end of the match means two steps awaiting the same prompt
                // need it printed twice.
                searchFrom = at + steps[step].awaited.size();
                // act runs before the reply is sent, so whatever it changes is in place when the
                // child reads its input.
                if (steps[step].act) steps[step].act();
                const std::string& reply = steps[step].reply;
                if (!reply.empty() && write(inFd, reply.data(), reply.size()) < 0) {}
                if (++step == steps.size()) { close(inFd); inFd = -1; }
                continue;
            }
        }
        pollfd fds[1] = {{outFd, POLLIN, 0}};
        int n = poll(fds, 1, 100);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(child, SIGKILL);
            output += "\n[harness: timeout]\n";
            break;
        }
        if (n <= 0) continue;
        ssize_t got = read(outFd, buf, sizeof buf);
        if (got <= 0) break;
        output.append(buf, static_cast<size_t>(got));
    }
    if (inFd >= 0) close(inFd);
    close(outFd);
}

// Starts program; toChild[1] and fromChild[0] are the parent's ends.
pid_t spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& workDir,
            const std::vector<std::string>& extraEnv, int (&toChild)[2], int (&fromChild)[2]);

RunResult finish(pid_t pid, RunResult result) {
    int status = 0;
    waitpid(pid, &status, 0);
    // A child killed at the deadline by SIGKILL, signal 9, gives 128 + 9 = 137.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

}  // namespace

RunResult runDialogue(const fs::path& program, const std::vector<std::string>& args,
                      const std::vector<DialogueStep>& steps, const fs::path& workDir,
                      const std::vector<std::string>& extraEnv, int timeoutSeconds) {
    int toChild[2], fromChild[2];
    pid_t pid = spawn(program, args, workDir, extraEnv, toChild, fromChild);
    RunResult result;
    converse(toChild[1], fromChild[0], steps, result.output, pid, timeoutSeconds);
    return finish(pid, result);
}

RunResult runProcess(const fs::path& program, const std::vector<std::string>& args,
                     const std::string& input, const fs::path& workDir,
                     const std::vector<std::string>& extraEnv, int timeoutSeconds) {
    int toChild[2], fromChild[2];
    pid_t pid = spawn(program, args, workDir, extraEnv, toChild, fromChild);
    RunResult result;
    feedAndCollect(toChild[1], fromChild[0], input, result.output, pid, timeoutSeconds);
    return finish(pid, result);
}

namespace {

pid_t spawn(const fs::path& program, const std::vector<std::string>& args, const fs::path& workDir,
            const std::vector<std::string>& extraEnv, int (&toChild)[2], int (&fromChild)[2]) {
    if (pipe(toChild) != 0 || pipe(fromChild) != 0) throw std::runtime_error("pipe failed");
    // Without this, writing to a child that has already exited would kill the test process; now
    // write returns an error. The setting applies to the whole process and is inherited by the
    // child through execve.
    signal(SIGPIPE, SIG_IGN);
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(toChild[0], 0);
        dup2(fromChild[1], 1);
        dup2(fromChild[1], 2);
        // The child must not keep the write end of its own input pipe, or it would never see end
        // of input.
        close(toChild[0]); close(toChild[1]); close(fromChild[0]); close(fromChild[1]);
        // The directory changes before execve, so a relative program path is resolved from
        // workDir. Status 126 means this step failed, and 127 that the program could not be
        // started.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        // The configuration comes from the test's own directory, never the user's.
        unsetenv("TOLBRUN_CONFIG_DIR");
        setenv("XDG_CONFIG_HOME", (workDir.empty() ? fs::path("/nonexistent") : workDir / ".no-config").c_str(), 1);
        // putenv stores the pointer itself, which stays valid here until execve replaces the
        // process. Coming last, these entries override the settings above.
        for (const auto& e : extraEnv) putenv(const_cast<char*>(e.c_str()));
        std::vector<char*> argv;
        std::string prog = program.string();
        argv.push_back(prog.data());
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execve(prog.c_str(), argv.data(), environ);
        _exit(127);
    }
    // The parent gives up the child's ends. If it kept the output's write end open, its own read
    // would never report the end.
    close(toChild[0]);
    close(fromChild[1]);
    return pid;
}

}  // namespace

Installation::Installation(bool withConfig) {
    fs::copy_file(TOLBRUN_BINARY, binary());
    if (!withConfig) return;
    const fs::path build = TOLBRUN_BUILD_DIR;
    for (const char* name : {"fenwax.cfg", "pic.cfg", "simboard.cfg"})
        if (fs::exists(build / name)) fs::copy_file(build / name, temp / name);
#ifdef SIMBOARD_LIBRARY
    const fs::path lib = SIMBOARD_LIBRARY;
    fs::copy_file(lib, temp / lib.filename().string());
#endif
}

RunResult Installation::run(const std::vector<std::string>& args, const std::string& input,
                            const std::vector<std::string>& extraEnv) const {
    return runProcess(binary(), args, input, dir(), extraEnv);
}

RunResult Installation::dialogue(const std::vector<std::string>& args, const std::vector<DialogueStep>& steps,
                                 const std::vector<std::string>& extraEnv) const {
    return runDialogue(binary(), args, steps, dir(), extraEnv);
}

void useAdapter(const Installation& inst) {
#ifdef SIMFTDI_LIBRARY
    const fs::path lib = SIMFTDI_LIBRARY;
    fs::copy_file(lib, inst / lib.filename().string(), fs::copy_options::overwrite_existing);
    std::string text = readFile(inst / "fenwax.cfg");
    const size_t at = text.find("\naccess=");
    // Removes the old access line with its line break: "a\naccess=x\nb" becomes "a\nb". The new
    // settings are then appended.
    if (at != std::string::npos) text.erase(at + 1, text.find('\n', at + 1) - at);
    writeFile(inst / "fenwax.cfg", text + "access=ftdi\nftdilib=" + lib.filename().string() + "\n");
#else
    (void)inst;
#endif
}

long boardLogTotal(const fs::path& logFile, const std::string& name) {
    std::string log = readFile(logFile);
    // Searching from the back picks the last totals line. After "totals: port reads 12," the name
    // "port reads" gives 12, as atol stops at the comma.
    size_t totals = log.rfind("totals:");
    if (totals == std::string::npos) return -1;
    size_t at = log.find(name + " ", totals);
    return at == std::string::npos ? -1 : atol(log.c_str() + at + name.size() + 1);
}

fs::path fixture(const std::string& name) { return fs::path(TOLBRUN_FIXTURE_DIR) / (name + ".hex"); }

}  // namespace testing_support
