/*
 * Runs the sdfgen executable as a child process with the user, limits and streams a Setting asks
 * for, and reports how it ended. RunTool makes two pipes, lets StartTool fork and exec with their
 * write ends, drains both while the child runs, and only then reaps it through WaitForTool. A
 * caller of StartTool alone keeps its descriptors and must wait for the pid itself.
 */
#include "tool_run.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "test_support.h"

namespace {

// A copy of the tool that an ordinary user may run: the build folder may lie in a folder only
// root can enter (a clone under a mkdtemp folder, say). Made once, removed at exit.
const std::string& ToolForOrdinaryUser() {
    static const std::string path = [] {
        static char folder[] = "/tmp/sdfgen-tool-XXXXXX";
        // mkdtemp makes the folder with mode 0700, which would keep the ordinary user out.
        if (!mkdtemp(folder) || chmod(folder, 0755) != 0) std::abort();
        const std::string copy = std::string(folder) + "/sdfgen";
        std::filesystem::copy_file(SDFGEN_EXECUTABLE, copy);
        if (chmod(copy.c_str(), 0755) != 0) std::abort();
        // The folder is static so that this captureless lambda can reach it at exit. The forked
        // child leaves by exec or _exit, which skip the handler, so a failed start does not delete
        // the copy.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        });
        return copy;
    }();
    return path;
}

}  // namespace

pid_t StartTool(const std::vector<std::string>& args, const Setting& setting, int outFd, int errFd) {
    const bool drop = setting.asOrdinaryUser && geteuid() == 0;
    const std::string program = drop ? ToolForOrdinaryUser() : std::string(SDFGEN_EXECUTABLE);
    const pid_t pid = fork();
    if (pid == 0) {
        // Opened before the user changes, so the input need not be readable by nobody.
        const int in = open(setting.input.empty() ? "/dev/null" : setting.input.c_str(), O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(outFd, STDOUT_FILENO);
        dup2(errFd, STDERR_FILENO);
        umask(setting.umask);
        if (drop) {
            // Groups and gid go first: after setuid the process may no longer change them.
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(126);
        }
        if (setting.addressSpace > 0) {
            const rlimit limit{static_cast<rlim_t>(setting.addressSpace), static_cast<rlim_t>(setting.addressSpace)};
            if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        }
        if (setting.fileSize > 0) {
            const rlimit limit{static_cast<rlim_t>(setting.fileSize), static_cast<rlim_t>(setting.fileSize)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        ExecProgram(program, args);
        _exit(127);
    }
    return pid;
}

Ended WaitForTool(pid_t pid) {
    Ended ended;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) ended.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) ended.signal = WTERMSIG(status);
    return ended;
}

namespace {

void Collect(int fd, std::string& into) {
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) into.append(buffer, static_cast<std::size_t>(n));
    close(fd);
}

}  // namespace

Ended RunTool(const std::vector<std::string>& args, const Setting& setting) {
    int out[2], err[2];
    if (pipe(out) != 0 || pipe(err) != 0) std::abort();
    // Closed before the fork, so that the child inherits no read end either and its writes find no
    // reader.
    if (setting.stdoutClosed) close(out[0]);
    const auto started = std::chrono::steady_clock::now();
    const pid_t pid = StartTool(args, setting, out[1], err[1]);
    // While the parent held a write end, the readers below would never see end of file.
    close(out[1]);
    close(err[1]);
    std::string outText, errText;
    // Standard error needs its own thread: a child blocked on that full pipe would never end the
    // standard output read below.
    std::thread errReader([&] { Collect(err[0], errText); });
    if (!setting.stdoutClosed) Collect(out[0], outText);
    errReader.join();
    Ended ended = WaitForTool(pid);
    ended.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ended.out = outText;
    ended.err = errText;
    return ended;
}
