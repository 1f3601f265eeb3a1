// Executed text and `do` once per turn of a loop inside one call of a
// defined function: each run gives back what it compiled and took when it
// ends, so the loop runs to its count and the tables, the arena and the
// memory of values stand after 2N turns where they stood after N. The
// function reads the keyboard ([]) after N and after 2N turns; the reply
// takes the snapshots.
#include "interpreter_fixture.h"
#include "core/storage.h"
#include "core/symbols.h"
#include "system/scripts.h"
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

std::vector<std::vector<i64>> snapshots;

void discard(const char *) {}

// The table counters, the heap end's live bytes, the stack end, the large
// blocks and the memory of values.
int64_t take_snapshot(const char *, char *buf, int64_t cap) {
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
    // Defines a function as a script's function block does.
    static void define(const std::vector<std::string> &lines) {
        std::string block = "@.";
        for (const std::string &line : lines) block += line + "\n";
        block += "@.\n";
        ASSERT_EQ(0, run_script_text(block.data(), (i64)block.size())) << block;
    }
    // z<-name n: `body` n times, a snapshot, n times more, a snapshot; the
    // result is the turns run and the last value of u.
    static void define_loop(const std::string &name, const std::string &body) {
        std::string turn = "{ " + body + "; i<-i+1 }";
        define({"z<-" + name + " n;i;u;s", "i<-0", "while (i<n) " + turn, "s<-[]", "while (i<2*n) " + turn,
                "s<-[]", "z<-i,u"});
    }
    // Runs `name n` and expects 2n turns, the last value and flat snapshots.
    static void expect_loop(const std::string &name, i64 n, const std::string &value) {
        snapshots.clear();
        EXPECT_EQ(std::to_string(2 * n) + " " + value + "\n", run(name + " " + std::to_string(n)));
        ASSERT_EQ(2u, snapshots.size());
        EXPECT_EQ(snapshots[0], snapshots[1]);
    }
};

// Besides a sum: text that assigns, builds a list and a table, calls a
// function compiled on its first turn, and holds a comment.
TEST_F(NestedRuns, ExecuteInALoopRunsToItsCountInFlatTables) {
    define_loop("lpx", "u<-!.'1+2'");
    expect_loop("lpx", EXECUTE_TURNS, "3");
    define({"z<-twice x", "z<-2*x"});
    define_loop("lpy", "u<-!.'q<-(1 2;''ab'';3.5) ; w<-([] c<-i,i) ; twice ^q'; u<-u+!.'0 // note'");
    i64 n = EXECUTE_TURNS / 20;
    expect_loop("lpy", n, "6");
    std::string last = std::to_string(2 * n - 1);
    EXPECT_EQ(last + " " + last + "\n", run("w.c"));
}

// The layer's functions keep their compiled forms from turn to turn; a
// `do` two calls down, and one from text executed each turn, leave the
// frames and locals of every level as they found them.
TEST_F(NestedRuns, QueriesInALoopRunToTheirCountInFlatTables) {
    define_loop("lpd", "u<-do 'EXEC a FROM t WHERE a>1'");
    expect_loop("lpd", QUERY_TURNS, "2 3");
    define({"z<-middle k;v", "v<-k", "z<-inner v"});
    define({"z<-inner k", "z<-(+/do 'EXEC a FROM t WHERE a>1')+k-k"});
    define_loop("lpn", "u<-middle i; u<-u+!.'inner 0'");
    expect_loop("lpn", QUERY_TURNS / 2, "10");
    EXPECT_EQ(-1, dfxstack);
    EXPECT_EQ((i64)LOCALS_TOP, lstvxend);
}

}  // namespace
