// Times finding texts among texts at three sizes N (the items argument, a
// tenth and a hundredth of it), against a Python dict and pandas in the
// same run, printing each time and Vek's ratio to it:
//   lookup  r<-d[q]: N texts sought among N text keys (d<-k:!N, q a
//           permutation of k)         [dct[x] for x in q] and
//                                     Index(k).get_indexer(q), the index
//                                     made fresh and untimed
//   select  r<-t[(,`s):,<.w]: the rows of an N-row table whose text cell
//           is one of N/20 texts given (about half the rows)
//                                     frame[frame.s.isin(w)]
// The texts are 3 to 8 random letters and a distinct tail.
//   text_keys_bench [items] [repeats]
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>
#include "harness.h"
#include "core/valueops.h"

static uint64_t seed = 23;
static uint64_t next() { return next_state(seed) >> 17; }

static std::string key_text(i64 i) {
    std::string s;
    for (i64 k = 3 + (i64)(next() % 6); k > 0; k--) s += (char)('a' + next() % 26);
    for (s += '_'; i > 0; i /= 26) s += (char)('a' + i % 26);
    return s;
}

// The global `name` as a list of one character vector per text.
static void make_texts(const char *name, const std::vector<std::string> &texts) {
    ValueDescriptor *items = (ValueDescriptor *)make_global(name, T_LIST, (i64)texts.size());
    for (size_t i = 0; i < texts.size(); i++) {
        ValueDescriptor *d = &items[i];
        d->type = T_CHAR;
        d->rank = 1;
        d->count = d->dim0 = (i64)texts[i].size();
        if (alloc_descriptor_data(d, 1)) {
            fprintf(stderr, "no room for the texts\n");
            exit(1);
        }
        memcpy(d->data, texts[i].data(), texts[i].size());
    }
}

struct SizeData {
    i64 n;
    std::vector<i64> order, rows;   // a permutation of 0..n-1; each row's text among the first n/20*2
};

static std::vector<i64> permutation(i64 n) {
    std::vector<i64> p(n);
    for (i64 i = 0; i < n; i++) p[i] = i;
    for (i64 i = n - 1; i > 0; i--) std::swap(p[i], p[(i64)(next() % (uint64_t)(i + 1))]);
    return p;
}

static i64 pool(i64 n) { return n / 20 * 2; }

// The keys, then for each size its permutation and its rows, a line each.
static std::string write_peer_data(const std::vector<std::string> &keys, const std::vector<SizeData> &sizes) {
    std::string path = "/tmp/vek_text_keys_" + std::to_string((long long)getpid()) + ".txt";
    FILE *out = fopen(path.c_str(), "w");
    if (!out) return "";
    fprintf(out, "%zu\n", keys.size());
    for (const auto &k : keys) fprintf(out, "%s\n", k.c_str());
    for (const auto &s : sizes)
        for (const auto *v : {&s.order, &s.rows}) {
            for (i64 x : *v) fprintf(out, "%lld ", (long long)x);
            fputc('\n', out);
        }
    bool ok = fclose(out) == 0;
    if (!ok) unlink(path.c_str());
    return ok ? path : "";
}

// The peer's time for `key` and Vek's ratio to it, or dashes.
static void print_peer(const PeerTimes &peer, const std::string &key, double vek) {
    auto at = peer.find(key);
    if (at == peer.end()) printf(" %10s %8s", "-", "-");
    else printf(" %10.3f %8.2f", at->second, vek / at->second);
}

int main(int argc, char **argv) {
    auto [items, repeat] = begin_bench(argc, argv, 1000000, 5);
    if (items < 100) items = 100;
    std::vector<std::string> keys(items);
    for (i64 i = 0; i < items; i++) keys[i] = key_text(i);
    std::vector<SizeData> sizes;
    for (i64 n : {items / 100, items / 10, items}) {
        SizeData s{n, permutation(n), std::vector<i64>(n)};
        for (i64 i = 0; i < n; i++) s.rows[i] = (i64)(next() % (uint64_t)pool(n));
        sizes.push_back(s);
    }
    std::string data = write_peer_data(keys, sizes);
    PeerTimes peer = data.empty() ? PeerTimes() : peer_times(BENCH_DIR "/peer_text_keys.py", "%s %d", data.c_str(), repeat);
    if (!data.empty()) unlink(data.c_str());

    make_texts("ks", keys);
    keys.clear();
    run_line("[]IO<-0");
    printf("best of %d (ms); ratio: Vek's time over the peer's\n", repeat);
    printf("%-7s %8s %10s %10s %8s %10s %8s\n", "case", "N", "vek", "dict", "ratio", "pandas", "ratio");
    for (const auto &s : sizes) {
        i64 *order = (i64 *)make_global("p", T_INT, s.n), *rows = (i64 *)make_global("x", T_INT, s.n);
        std::copy(s.order.begin(), s.order.end(), order);
        std::copy(s.rows.begin(), s.rows.end(), rows);
        std::string n = std::to_string((long long)s.n), half = std::to_string((long long)pool(s.n) / 2);
        run_line(("k<-" + n + "^.ks").c_str());
        run_line(("d<-k:!" + n).c_str());
        run_line("q<-k[p]");
        run_line(("t<-([] s<-k[x]; v<-!" + n + ")").c_str());
        run_line(("w<-k[2*!" + half + "]").c_str());
        double lookup = best_line_ms("r<-d[q]", repeat);
        printf("%-7s %8s %10.3f", "lookup", n.c_str(), lookup);
        print_peer(peer, "dict_" + n, lookup);
        print_peer(peer, "pandas_" + n, lookup);
        double select = best_line_ms("r<-t[(,`s):,<.w]", repeat);
        printf("\n%-7s %8s %10.3f %10s %8s", "select", n.c_str(), select, "", "");
        print_peer(peer, "isin_" + n, select);
        printf("\n");
        fflush(stdout);
        run_line("r<-0");
    }
    return 0;
}
