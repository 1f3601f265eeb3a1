// The hash of whole values and the table of a general list's items: what
// dictionary keys of a general list and the texts a table is selected by
// are found through.
//
// Ledger
// - item_hash covers every value match compares: booleans, integers,
//   symbols and time values by their words, chars and texts by their bytes,
//   floats and datetimes by their exact doubles, complex numbers by both
//   parts, general lists item by item, dictionaries and tables by their
//   halves, enumerations by domain name and positions. Type and count are
//   hashed always, the dimensions from rank 2 up.
// - Which road: a search of few items, or among few, compares each item
//   with the keys in order (the first equal one wins); a larger one builds
//   the table once and costs a probe per item. No kind of key is kept off
//   the table: match has no tolerance, so floats and complex numbers hash
//   by value like the rest. Both roads give the same positions, so which
//   is taken is a matter of cost only.
// - Fast paths: items are hashed ahead of their probes, and the slots and
//   the items they name fetched ahead, so a table larger than the caches
//   waits for memory once per several items rather than once per item.
#include "primitives/item_index.h"
#include "core/interrupt.h"
#include "core/keyed.h"
#include "core/valueops.h"

// ---- The hash ----------------------------------------------------------------------------------

static u64 fold(u64 h, u64 w) {
    h = (h ^ w) * 0x9E3779B97F4A7C15ull;
    return h ^ (h >> 31);
}

static u64 fold_bytes(u64 h, const unsigned char *p, i64 n) {
    i64 k = 0;
    for (; k + 8 <= n; k += 8) {
        u64 w;
        memcpy(&w, p + k, 8);
        h = fold(h, w);
    }
    if (k < n) {
        u64 w = 0;
        memcpy(&w, p + k, (size_t)(n - k));   // the count, hashed first, tells the padding apart
        h = fold(h, w);
    }
    return h;
}

static u64 fold_doubles(u64 h, const double *p, i64 n) {
    for (i64 k = 0; k < n; k++) h = fold(h, float_word(p[k]));
    return h;
}

u64 item_hash(const ValueDescriptor *d) {
    if (d->rank < 0) return 0;
    u64 h = fold(fold(0x2545F4914F6CDD1Dull, (u64)d->type), (u64)d->count);
    if (d->rank >= 2) {
        h = fold(h, (u64)d->rank);
        for (i64 k = 0; k < d->rank; k++) h = fold(h, (u64)value_dimension(d, k));
    }
    const void *p = is_inline_value(d) ? (const void *)&d->dim0 : d->data;
    i64 n = d->count;
    if (!p) return h;
    switch (d->type) {
    case T_CHAR: return fold_bytes(h, (const unsigned char *)p, n);
    case T_FLOAT: case T_DATETIME: return fold_doubles(h, (const double *)p, n);
    case T_COMPLEX: return fold_doubles(h, (const double *)p, 2 * n);
    case T_LIST: case T_DICT: case T_TABLE: {
        i64 items = d->type == T_LIST ? n : 2;
        if (d->type != T_LIST) h = fold(h, (u64)d->spare);
        for (i64 k = 0; k < items; k++) h = fold(h, item_hash(&((const ValueDescriptor *)p)[k]));
        return h;
    }
    case T_ENUM: {
        h = fold(h, (u64)enum_domain_name(d));
        const i64 *w = enum_positions(d);
        for (i64 k = 0; w && k < n; k++) h = fold(h, (u64)w[k]);
        return h;
    }
    default:
        if (!is_simple_type(d->type)) return h;
        for (i64 k = 0; k < n; k++) h = fold(h, ((const u64 *)p)[k]);
        return h;
    }
}

bool items_match(const ValueDescriptor *a, const ValueDescriptor *b) { return values_match(a, b); }

bool same_text(const ValueDescriptor *a, const ValueDescriptor *b) {
    if (a->type != T_CHAR || b->type != T_CHAR || a->rank > 1 || b->rank > 1 || a->count != b->count) return false;
    return a->count == 0 || memcmp(value_data((ValueDescriptor *)a), value_data((ValueDescriptor *)b), a->count) == 0;
}

// ---- The table ---------------------------------------------------------------------------------

// Tables of many items live in main memory, and each probe would wait for
// its slot, and each hit for the item it names: the items are hashed a
// few ahead of their probes, and slots and items are fetched that far
// ahead, so the waits overlap.
enum { AHEAD = 16 };

static u64 home(const ItemIndex *x, u64 h) { return mix_word(h) >> x->shift; }

static void fetch(const void *p) { __builtin_prefetch(p); }

// From slot s on: the slot holding an item the same as want (hash h), or
// the empty slot where it would go.
static u64 probe_from(const ItemIndex *x, u64 s, u64 h, const ValueDescriptor *want) {
    for (; x->slots[s].at >= 0; s = (s + 1) & x->mask) {
        const ItemIndex::Slot &slot = x->slots[s];
        if (slot.hash == h && x->same(&x->items[slot.at], want)) break;
    }
    return s;
}

int item_index_build(ItemIndex *x, const ValueDescriptor *items, i64 n, ItemsEqual same) {
    x->items = items;
    x->same = same;
    if (take_empty_slots(x->slots, n, &x->mask, &x->shift)) return VEK_WS_FULL;
    u64 ahead[AHEAD];
    for (i64 i = 0; i < n + AHEAD; i++) {
        i64 k = i - AHEAD;
        if (k >= 0) {
            u64 h = ahead[k % AHEAD];
            ItemIndex::Slot *s = &x->slots[probe_from(x, home(x, h), h, &items[k])];
            if (s->at < 0) *s = {h, k};
        }
        if (i < n) {
            ahead[i % AHEAD] = item_hash(&items[i]);
            fetch(&x->slots[home(x, ahead[i % AHEAD])]);
        }
    }
    return 0;
}

i64 item_index_find(const ItemIndex *x, const ValueDescriptor *want) {
    u64 h = item_hash(want);
    return x->slots[probe_from(x, home(x, h), h, want)].at;
}

int item_index_find_all(const ItemIndex *x, const ValueDescriptor *wants, i64 m, i64 *out) {
    for (i64 j = 0; j < m; j++) out[j] = (i64)item_hash(&wants[j]);
    // the position in the first slot of each item's own hash, or -1: almost
    // always the answer, to be told from want below
    for (i64 j = 0; j < m; j++) {
        if (j + AHEAD < m) fetch(&x->slots[home(x, (u64)out[j + AHEAD])]);
        u64 h = (u64)out[j], s = home(x, h);
        while (x->slots[s].at >= 0 && x->slots[s].hash != h) s = (s + 1) & x->mask;
        out[j] = x->slots[s].at;
    }
    for (i64 j = 0; j < m; j++) {
        if (interrupt_requested()) return fail(INTERRUPT_ERROR);
        if (j + 2 * AHEAD < m && out[j + 2 * AHEAD] >= 0) fetch(&x->items[out[j + 2 * AHEAD]]);
        if (j + AHEAD < m && out[j + AHEAD] >= 0) fetch(x->items[out[j + AHEAD]].data);
        if (out[j] >= 0 && !x->same(&x->items[out[j]], &wants[j])) out[j] = item_index_find(x, &wants[j]);
    }
    return 0;
}

// ---- Positions of items among keys --------------------------------------------------------------

int item_positions(const ValueDescriptor *keys, i64 n, const ValueDescriptor *wants, i64 m, i64 *out) {
    if (item_scan_is_cheaper(n, m)) {
        for (i64 j = 0; j < m; j++) {
            if (interrupt_requested()) return fail(INTERRUPT_ERROR);
            i64 at = n;
            for (i64 i = 0; i < n && at == n; i++)
                if (values_match(&keys[i], &wants[j])) at = i;
            out[j] = at;
        }
        return 0;
    }
    ItemIndex x;
    if (item_index_build(&x, keys, n, items_match) || item_index_find_all(&x, wants, m, out))
        return (int)error_number;
    for (i64 j = 0; j < m; j++)
        if (out[j] < 0) out[j] = n;
    return 0;
}
