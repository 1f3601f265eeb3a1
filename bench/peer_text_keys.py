# Times a Python dict and pandas on the cases of text_keys_bench, on the
# data it wrote: the key count and one key a line, then for each size a
# line with a permutation of its keys' positions and a line with each
# table row's position among its pooled keys.
import sys
import numpy as np
import pandas as pd
from peer_timing import argument, best_ms, discarding, report

SOURCE = sys.argv[1]
REPEAT = argument(2, 5)
with open(SOURCE) as f:
    count = int(f.readline())
    keys = np.array([f.readline().rstrip("\n") for _ in range(count)], dtype=object)
    sizes = []
    line = f.readline()
    while line.strip():
        order = np.array(line.split(), dtype=np.int64)
        rows = np.array(f.readline().split(), dtype=np.int64)
        sizes.append((order, rows))
        line = f.readline()

for order, rows in sizes:
    n = len(order)
    k = keys[:n]
    q = k[order]
    table = dict(zip(k, range(n)))
    report(f"dict_{n}", best_ms(discarding(lambda: [table[x] for x in q]), REPEAT))
    # a fresh index each time, made untimed: its hash table is built
    # inside get_indexer, as Vek builds its own for each lookup
    report(f"pandas_{n}", best_ms(discarding(lambda index: index.get_indexer(q)), REPEAT,
                                  setup=lambda: pd.Index(k.copy())))
    pool = n // 20 * 2
    frame = pd.DataFrame({"s": k[rows], "v": np.arange(n, dtype=np.int64)})
    wanted = k[0:pool:2]
    report(f"isin_{n}", best_ms(discarding(lambda: frame[frame.s.isin(wanted)]), REPEAT))
