// The scratch folder of one run of a test program. Every file or folder a
// test makes goes under it: test_scratch_dir() for the run's folder,
// fresh_scratch_dir() for an empty one of a test's own inside it.
//
// The folder is made on first use in the temporary folder ($TMPDIR, else
// /tmp) as vek-test-XXXXXX, and TMPDIR then points at it, so whatever the
// program asks for a temporary file (Qt, std::filesystem, a child
// process) lands there too. It is removed with all it holds when the
// process that made it ends, whether its tests passed or failed: at exit,
// and otherwise (a crash, a sanitizer's report, a kill) by a small watcher
// process that waits for the end of the process and of the processes it
// forked (a transcript's cases, a death test).
#pragma once
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace scratch_detail {

inline char path[4096];
inline pid_t owner = 0;

inline void remove_at_exit() {
    if (getpid() != owner) return;   // a forked child that exits
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
    if (ec) fprintf(stderr, "cannot remove %s: %s\n", path, ec.message().c_str());
}

// The watcher holds the reading end of a pipe whose writing end only this
// process and its forked children hold (not the programs they run): when
// the last of them ends, however it ends, the read returns and the folder
// goes. It runs in a session of its own, so Ctrl-C does not end it first,
// and holds none of the test's files open. Only calls that are safe after
// a fork in a threaded process are made in it.
inline void start_watcher() {
    int ends[2];
    if (pipe(ends) != 0) return;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        signal(SIGINT, SIG_IGN);
        signal(SIGHUP, SIG_IGN);
        for (int fd = 0; fd < 1024; fd++)
            if (fd != ends[0]) close(fd);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        char byte;
        while (read(ends[0], &byte, 1) != 0 && errno == EINTR) {}
        execl("/bin/rm", "rm", "-rf", path, (char *)nullptr);
        _exit(127);
    }
    close(ends[0]);
    if (pid > 0) fcntl(ends[1], F_SETFD, FD_CLOEXEC);
    else close(ends[1]);
}

inline std::string make_folder() {
    const char *tmp = getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/vek-test-XXXXXX";
    if (pattern.size() >= sizeof path || !mkdtemp(pattern.data())) {
        perror("cannot make the scratch folder");
        abort();
    }
    memcpy(path, pattern.c_str(), pattern.size() + 1);
    owner = getpid();
    start_watcher();
    atexit(remove_at_exit);
    setenv("TMPDIR", path, 1);
    return pattern;
}

}  // namespace scratch_detail

inline const std::string &test_scratch_dir() {
    static const std::string dir = scratch_detail::make_folder();
    return dir;
}

// A new empty folder inside the run's scratch folder, for a test that
// wants a place of its own.
inline std::string fresh_scratch_dir(const char *name = "t") {
    std::string pattern = test_scratch_dir() + "/" + name + "-XXXXXX";
    if (!mkdtemp(pattern.data())) {
        perror("cannot make a folder in the scratch folder");
        abort();
    }
    return pattern;
}
