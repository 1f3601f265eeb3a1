// Times the grouped sum of the query layer over few large groups and many
// rows, against pandas on data of the same shape in the same run:
//   groups_G   EXEC SUM f BY k FROM t on n rows, k of G integer values
//              (G = 10, 100, 1000)            groupby("k")["f"].sum()
//   big_1000   the same on 10 n rows and 1000 groups
// and prints how much longer the big case takes than groups_1000 (ten
// times the rows should take about ten times as long).
//   group_bench [rows] [repeats]
#include <cstdio>
#include <string>
#include "harness.h"

static uint64_t seed = 11;
static uint64_t next() { return next_state(seed) >> 17; }

// The table t of n rows: k drawn from `groups` integers, f floats.
static void make_table(i64 n, i64 groups) {
    i64 *k = (i64 *)make_global("kk", T_INT, n);
    double *f = (double *)make_global("ff", T_FLOAT, n);
    for (i64 i = 0; i < n; i++) {
        k[i] = (i64)(next() % (uint64_t)groups);
        f[i] = (double)(next() % 1000000) / 1e6;
    }
    run_line("t<-([] k<-kk; f<-ff)");
}

int main(int argc, char **argv) {
    auto [n, repeat] = begin_bench(argc, argv, 1000000, 5);
    PeerTimes pandas = peer_times(BENCH_DIR "/pandas_groups.py", "%lld %d", (long long)n, repeat);
    run_line("z<-do 'EXEC f FROM ([] f<-1 2)'");   // loads the layer
    const char *line = "z<-do 'EXEC SUM f BY k FROM t'";
    printf("%lld rows (big: %lld), best of %d (ms)\n", (long long)n, (long long)(10 * n), repeat);
    print_head("pandas");
    double thousand = 0;
    for (i64 groups : {10, 100, 1000}) {
        make_table(n, groups);
        double t = best_line_ms(line, repeat);
        print_row(("groups_" + std::to_string(groups)).c_str(), t, pandas);
        if (groups == 1000) thousand = t;
    }
    make_table(10 * n, 1000);
    double big = best_line_ms(line, repeat);
    print_row("big_1000", big, pandas);
    printf("big_1000 over groups_1000: %.1f\n", big / thousand);
    return 0;
}
