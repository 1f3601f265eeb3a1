# Times pandas on the cases of group_bench, on data of the same shape: an
# integer key k of G values and a float column f, summed by k.
import numpy as np
import pandas as pd
from peer_timing import argument, best_ms, discarding, report

N = argument(1, 1_000_000)
REPEAT = argument(2, 5)
rng = np.random.default_rng(11)


def frame(rows, groups):
    return pd.DataFrame({"k": rng.integers(0, groups, rows, dtype=np.int64), "f": rng.random(rows)})


for name, rows, groups in [("groups_10", N, 10), ("groups_100", N, 100), ("groups_1000", N, 1000),
                           ("big_1000", 10 * N, 1000)]:
    t = frame(rows, groups)
    report(name, best_ms(discarding(lambda: t.groupby("k")["f"].sum()), REPEAT))
    del t
