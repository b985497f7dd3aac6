#pragma once

// Running another program from a peer: started with fork and exec, waited for, so its whole
// run, start-up included, lies inside the peer's timing.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace vintor::bench {

// Runs argv[0] (looked up in PATH) in folder dir (none: here), its output to /dev/null when
// quiet; true when it exited with status 0.
inline bool runProgram(const std::vector<std::string>& args, const char* dir, bool quiet) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (dir && chdir(dir) != 0) _exit(126);
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            if (null < 0 || dup2(null, 1) < 0) _exit(126);
            close(null);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace vintor::bench
