// A program on a pseudo-terminal of its own: what it prints, keys typed to it, its status.
#pragma once
#include <pty.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

class Terminal {
public:
    Terminal(const std::filesystem::path& program, const std::vector<std::string>& args,
             const std::filesystem::path& workDir) {
        pid = forkpty(&master, nullptr, nullptr, nullptr);
        if (pid == 0) {
            if (chdir(workDir.c_str()) != 0) _exit(126);
            std::vector<char*> argv;
            std::string name = program.string();
            argv.push_back(name.data());
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(name.c_str(), argv.data());
            _exit(127);
        }
    }
    ~Terminal() {
        if (pid > 0 && !ended) kill(pid, SIGKILL), status();
        if (master >= 0) close(master);
    }

    // Everything printed so far, without the terminal's carriage returns.
    const std::string& output() const { return text; }

    // Reads until the output since the last typing ends with one of the texts (its index), or
    // the program ends (-1).
    int waitForEnding(const std::vector<std::string>& endings, int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            for (size_t i = 0; i < endings.size() && text.size() > typedAt; ++i)
                if (text.size() >= endings[i].size() && text.compare(text.size() - endings[i].size(), std::string::npos, endings[i]) == 0)
                    return static_cast<int>(i);
            if (!readSome()) return -1;
        }
        return -1;
    }

    // Typed keys answer the prompt shown: it no longer counts as an ending.
    void type(const std::string& keys) {
        typedAt = text.size();
        ssize_t put = write(master, keys.data(), keys.size());
        (void)put;
    }
    void signal(int number) { kill(pid, number); }

    // The exit status (128 + signal when killed) once the program has ended.
    int status(int seconds = 60) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (readSome() && std::chrono::steady_clock::now() < deadline) {
        }
        if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
        int raw = 0;
        waitpid(pid, &raw, 0);
        ended = true;
        return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    }

private:
    // False at the end of the output.
    bool readSome() {
        pollfd fd{master, POLLIN, 0};
        if (poll(&fd, 1, 200) <= 0) return fd.revents == 0 || !(fd.revents & (POLLHUP | POLLERR));
        char buf[4096];
        const ssize_t got = read(master, buf, sizeof buf);
        if (got <= 0) return false;
        for (ssize_t i = 0; i < got; ++i)
            if (buf[i] != '\r') text += buf[i];
        return true;
    }

    int master = -1;
    pid_t pid = -1;
    bool ended = false;
    size_t typedAt = 0;
    std::string text;
};
