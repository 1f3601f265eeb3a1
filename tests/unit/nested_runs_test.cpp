// Executed text and `do` once per turn of a loop inside one call of a
// defined function: each run gives back what it compiled and took when it
// ends, so the loop runs to its count and the tables, the arena and the
// memory of values stand after 2N turns where they stood after N. The
// function reads the keyboard ([]) after N and after 2N turns; the reply
// takes the snapshots.
#include "interpreter_fixture.h"
#include "core/calls.h"
#include "core/evaluator.h"
#include "core/functions.h"
#include "core/storage.h"
#include "core/symbols.h"
#include "primitives/query.h"
#include <string>
#include <vector>

namespace {

#if defined(__SANITIZE_ADDRESS__)
const bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool SANITIZED = true;
#else
const bool SANITIZED = false;
#endif
#else
const bool SANITIZED = false;
#endif

// Half the turns of each loop: before the snapshots, and between them.
const i64 EXECUTE_TURNS = SANITIZED ? 200000 : 500000;
const i64 QUERY_TURNS = SANITIZED ? 1000 : 2000;

struct Snapshot {
    i64 nodes, entries, branches, constants, overflow, local_names, global_names;
    i64 globals_end, locals_start, frames, shape_words, long_names, symbols;
    i64 heap_end, stack_end, chunk_bytes, value_memory;
    bool operator==(const Snapshot &o) const { return memcmp(this, &o, sizeof o) == 0; }
};

std::ostream &operator<<(std::ostream &os, const Snapshot &s) {
    return os << "nodes " << s.nodes << " entries " << s.entries << " branches " << s.branches
              << " constants " << s.constants << " overflow " << s.overflow << " local names " << s.local_names
              << " global names " << s.global_names << " lstvx " << s.globals_end << " lstvxend "
              << s.locals_start << " dfxstack " << s.frames << " nxtglx " << s.shape_words << " lsttnam "
              << s.long_names << " symbols " << s.symbols << " r15 " << s.heap_end << " stacktop "
              << s.stack_end << " chunks " << s.chunk_bytes << " value memory " << s.value_memory;
}

std::vector<Snapshot> snapshots;

void discard(const char *) {}

int64_t take_snapshot(const char *, char *buf, int64_t cap) {
    // Garbage of the heap end is not growth: only live blocks are counted.
    compact_heap();
    void (*print)(const char *) = session_print;
    session_print = discard;
    i64 chunks = print_chunk_list();
    session_print = print;
    snapshots.push_back({lstndx, lstfndx, lstbrx, lstcx, overflow_count, lstnx, lstgx, lstvx, lstvxend, dfxstack,
                         nxtglx, lsttnam, symbol_table.last, r15, stacktop, chunks, value_memory_used()});
    if (cap > 0) buf[0] = 0;
    return 0;
}

class NestedRuns : public InterpreterFixture {
protected:
    int64_t (*saved_input)(const char *, char *, int64_t) = nullptr;
    void SetUp() override {
        InterpreterFixture::SetUp();
        saved_input = ask_input_string;
        ask_input_string = take_snapshot;
        snapshots.clear();
        run("t<-([] a<-1 2 3)");
    }
    void TearDown() override { ask_input_string = saved_input; }
    static std::string run(const std::string &line) { return InterpreterFixture::run(line.c_str()); }
    static void define(const std::vector<std::string> &lines) {
        i64 row = define_function_from_header(lines[0].c_str());
        ASSERT_GE(row, FIRST_USER_FUNCTION) << lines[0];
        FunctionText *ft = function_table[row].text;
        set_header_line(ft, lines[0].c_str());
        ft->typed_count = 1;
        for (size_t i = 1; i < lines.size(); i++) append_typed_line(ft, lines[i].c_str());
        rebuild_fresh_lines(ft);
        function_table[row].compiled = 0;
    }
    // z<-name n: `body` n times, a snapshot, n times more, a snapshot; the
    // result is the turns run and the last value of u.
    static void define_loop(const std::string &name, const std::string &body) {
        std::string turn = "{ " + body + "; i<-i+1 }";
        define({"z<-" + name + " n;i;u;s", "i<-0", "while (i<n) " + turn, "s<-[]", "while (i<2*n) " + turn,
                "s<-[]", "z<-i,u"});
    }
    static void expect_flat() {
        ASSERT_EQ(2u, snapshots.size());
        EXPECT_EQ(snapshots[0], snapshots[1]);
    }
};

TEST_F(NestedRuns, ExecuteInALoopRunsToItsCountInFlatTables) {
    define_loop("lpx", "u<-!.'1+2'");
    std::string n = std::to_string(EXECUTE_TURNS);
    EXPECT_EQ(std::to_string(2 * EXECUTE_TURNS) + " 3\n", run("lpx " + n));
    expect_flat();
}

// Executed text that assigns, builds lists and tables, calls a function
// compiled on its first turn, and fails now and then: each leaves nothing
// behind either.
TEST_F(NestedRuns, ExecutedStatementsOfEveryKindLeaveNothingBehind) {
    define({"z<-twice x", "z<-2*x"});
    define_loop("lpy", "u<-!.'q<-(1 2;''ab'';3.5) ; w<-([] c<-i,i) ; twice ^q'; u<-u+!.'0 // note'");
    EXPECT_EQ("40 6\n", run("lpy 20"));
    expect_flat();
    snapshots.clear();
    i64 n = EXECUTE_TURNS / 20;
    EXPECT_EQ(std::to_string(2 * n) + " 6\n", run("lpy " + std::to_string(n)));
    expect_flat();
    std::string last = std::to_string(2 * n - 1);
    EXPECT_EQ(last + " " + last + "\n", run("w.c"));
}

TEST_F(NestedRuns, QueryInALoopRunsToItsCountInFlatTables) {
    define_loop("lpd", "u<-do 'EXEC a FROM t WHERE a>1'");
    std::string n = std::to_string(QUERY_TURNS);
    EXPECT_EQ(std::to_string(2 * QUERY_TURNS) + " 2 3\n", run("lpd " + n));
    expect_flat();
    // The layer's functions kept their compiled forms from turn to turn;
    // once the line is done the tables are as an ordinary line leaves them.
    EXPECT_EQ("3\n", run("^do 'EXEC a FROM t'"));
}

// A `do` per turn two calls down, and one more from text that each turn
// executes: the frames, locals and names of every level come back.
TEST_F(NestedRuns, QueriesInsideNestedCallsLeaveTheirCallersAsTheyWere) {
    define({"z<-middle k;v", "v<-k", "z<-inner v"});
    define({"z<-inner k", "z<-(+/do 'EXEC a FROM t WHERE a>1')+k-k"});
    define_loop("lpn", "u<-middle i; u<-u+!.'inner 0'");
    std::string n = std::to_string(QUERY_TURNS / 2);
    EXPECT_EQ(std::to_string(QUERY_TURNS) + " 10\n", run("lpn " + n));
    expect_flat();
    EXPECT_EQ(-1, dfxstack);
    EXPECT_EQ((i64)LOCALS_TOP, lstvxend);
}

// Text that executes itself: each level gives back its own run, inside the
// run of the level above, and a failure deep inside still stops the line.
TEST_F(NestedRuns, ExecuteWithinExecuteGivesBackEachLevel) {
    define({"z<-deep k", "->(k>0)/more", "z<-0", "->0", "more: z<-1+!.'deep k-1'"});
    define_loop("lpr", "u<-deep 5");
    EXPECT_EQ("2000 5\n", run("lpr 1000"));
    expect_flat();
    EXPECT_EQ("Error: value error\n", run("!.'!.''1+nosuch'''").substr(0, 19));
    run(")sic");
}

}  // namespace
