// sdfgen [OPTIONS] SOURCE COEFFICIENT DEST WIDTH HEIGHT: writes the signed distance field of a bitmap;
// sdfgen [OPTIONS] --batch LIST: the same for every line of LIST.

#include <iostream>
#include <new>

#include <signal.h>

#include "cli_batch.h"
#include "cli_job.h"
#include "cli_messages.h"
#include "cli_options.h"
#include "cli_pause.h"
#include "cli_streams.h"

namespace {

// The console lines and exit status of every outcome of a single run.
int Finish(const Outcome& outcome, const Options& options) {
    if (outcome.failure == Failure::kHelp) {
        PrintHelp();
        return 0;
    }
    if (outcome.failure == Failure::kVersion) {
        std::cout << "sdfgen " << SDFGEN_VERSION << std::endl;
        return 0;
    }
    const Message message = MessageOf(outcome);
    if (!message.line.empty()) std::cout << message.line << std::endl;
    if (message.usage) PrintUsage();
    if (!message.reason.empty()) std::cerr << message.reason << std::endl;
    if (options.pause) Pause();
    return Failed(outcome) ? 1 : 0;
}

void EchoArguments(const Arguments& args) {
    std::cout << "arg:" << std::endl;
    std::cout << "\t" << args.source << " ";
    // No float holds such a coefficient: it is echoed as given.
    if (args.coefficientBeyondFloat) {
        std::cout << args.coefficientText;
    } else {
        std::cout << args.coefficient;
    }
    std::cout << " " << args.destination << " " << args.width
              << " " << args.height << std::endl;
}

// A single run: its echo, then its job.
Outcome RunSingle(const Arguments& args, Options& options) {
    if (CarriesStandardOutput(args.destination)) {
        // Standard output carries the picture: every line goes to standard error, and no pause
        // waits where nobody reads its prompt.
        std::cout.rdbuf(std::cerr.rdbuf());
        options.pause = false;
    }
    EchoArguments(args);
    return RunJob(args, options);
}

}  // namespace

int main(int argc, char** argv) {
    // A reader that goes away (sdfgen ... | head) must not end the run: lines that cannot be
    // written are dropped, and the exit status still tells the outcome.
    signal(SIGPIPE, SIG_IGN);
    Options options;
    Outcome outcome;
    try {
        Arguments args;
        outcome = ParseCommandLine(argc, argv, options, args);
        if (!Failed(outcome) && options.batch) return RunBatch(options);
        if (!Failed(outcome)) outcome = RunSingle(args, options);
    } catch (const std::bad_alloc&) {
        outcome = {Failure::kOutOfMemory, "", ""};
    }
    return Finish(outcome, options);
}
