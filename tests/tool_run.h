#pragma once

// Runs of the sdfgen executable as a child process, set up as a test needs.

#include <string>
#include <vector>

#include <sys/types.h>

// The user an ordinary run becomes when the tests run as root.
constexpr uid_t kNobody = 65534;

// How a child run of the tool is set up.
struct Setting {
    bool asOrdinaryUser = false;  // as root, run as nobody so that permission bits apply
    mode_t umask = 022;
    bool stdoutClosed = false;   // standard output a pipe nobody reads
    long long addressSpace = 0;  // bytes of address space allowed, 0 for no limit
    long long fileSize = 0;      // largest file size allowed (ulimit -f, in bytes), 0 for no limit
    std::string input;           // the file standard input reads; /dev/null when empty
};

// What a run printed and how it ended.
struct Ended {
    std::string out;
    std::string err;
    int status = -1;  // exit status, or -1 when a signal ended the run
    int signal = 0;
    double seconds = 0;
};

// Starts the tool with standard input from the setting's input, standard output to `outFd` and
// standard error to `errFd`.
pid_t StartTool(const std::vector<std::string>& args, const Setting& setting, int outFd, int errFd);

// Waits for a started run.
Ended WaitForTool(pid_t pid);

// Runs the tool to its end, collecting both of its outputs.
Ended RunTool(const std::vector<std::string>& args, const Setting& setting = {});
