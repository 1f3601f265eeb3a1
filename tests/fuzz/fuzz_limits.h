// What one fuzz input may take, and where its files go, chosen so that an
// input runs the same way on every machine and in every run: a fixed
// seed then explores the same inputs everywhere, and a commit's fuzz step
// gives one answer.
//
// Work: loops in user functions may run for ever, as the language allows.
// Each input has a budget of work, counted at the interpreter's interrupt
// checks (every application, every line of a defined function, the rounds
// of the kernels whose cost is a product of lengths, the blocks of a
// file): one unit a check, and one more for every KB of value memory in
// use at it, since a primitive over large values (which is not
// interrupted) costs in proportion to them. Once the budget is spent the
// running statement is interrupted as Ctrl-C would, and so is every later
// statement of the input (the request stays until the next input arms the
// guard again). The count depends on the input alone, never on processor
// time; a timeout of the fuzzer means a hang of the interpreter itself.
//
// Memory: values may take a limit well inside the fuzzer's own limit on
// the process, and the count of what they take is checked between inputs.
//
// The fuzz build's clock stands still (VEK_FIXED_CLOCK), so []TS and []AI
// answer the same in every run.
#pragma once
#include "core/arena.h"
#include "core/interrupt.h"
#include "core/session.h"
#include "system/startup.h"
#include "core/tables.h"
#include "core/output.h"
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>

// A single primitive is not interrupted, so values are kept small enough
// (2 million words) that the slowest one over them ends well within the
// fuzzer's timeout under the sanitizers.
enum : long long { FUZZ_MEMORY_LIMIT = 16LL << 20 };
enum : long long { WORK_BUDGET = 50000, WORK_MEMORY_UNIT = 1024 };

inline long long work_spent = 0;

// Runs at every interrupt check while the guard is armed.
inline void count_work() {
    poll_countdown = 0;   // and so at the next check too
    work_spent += 1 + value_memory_used() / WORK_MEMORY_UNIT;
    if (work_spent > WORK_BUDGET) request_interrupt();
}

// Clears an interrupt left by the last input and starts the count.
inline void arm_runaway_guard() {
    clear_interrupt();
    work_spent = 0;
    poll_countdown = 0;
    interrupt_poll = count_work;
}

inline void disarm_runaway_guard() {
    interrupt_poll = nullptr;
    clear_interrupt();
}

// Memory: after the workspace is cleared the count of value memory must
// stand between nothing and the limit; a count that drifts (a block given
// back twice, or one never given back) would turn into false workspace
// full errors, or into no limit at all.
inline void check_value_memory_count() {
    i64 used = value_memory_used();
    if (used < 0 || used > value_memory_limit()) {
        fprintf(stderr, "value memory count %lld outside 0..%lld\n", (long long)used, (long long)value_memory_limit());
        abort();
    }
}

// Every target starts the interpreter once for the whole run, with its
// output going where the target wants and its values under the limit. It
// does so in LLVMFuzzerInitialize, before the first input: the start-up
// asks the host for its name and address, which differ between machines,
// and must not count as the first input's coverage.
inline void start_fuzz_interpreter(void (*print)(const char *)) {
    session_print = print;
    start_interpreter();
    set_value_memory_limit(FUZZ_MEMORY_LIMIT);
}

// The library directory of a target's inputs: a folder of fixed name in
// the current directory, so that the text of a path is the same in every
// run (scripts/fuzz starts each target in a work folder of its own). It is
// emptied when made and removed when the target ends normally; after a
// finding it stays with the finding's other files. Returns its path.
inline std::string use_scratch_library(const char *tag) {
    static std::string dir;
    dir = std::string("vek-fuzz-") + tag;
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    if (mkdir(dir.c_str(), 0700) != 0) abort();
    atexit([] {
        std::error_code e;
        std::filesystem::remove_all(dir, e);
    });
    snprintf(library_path, sizeof library_path, "%s", dir.c_str());
    return dir;
}
