// The items of a general list found by value: a hash of whole values and a
// table of the first position of each distinct item.
//
// item_hash agrees with match (values_match): values that match hash
// alike. Match compares doubles with == (no tolerance), so a float or
// complex item hashes by its exact value, -0.0 as 0.0; a NaN matches
// nothing and is never found, by either road. A scalar and a one-item
// vector hash alike (match tells them apart), so the same hash serves
// texts, where a single character counts as a text of one whichever form
// it takes.
#pragma once
#include "primitives/hashing.h"

u64 item_hash(const ValueDescriptor *d);

// What the table counts as the same item.
typedef bool (*ItemsEqual)(const ValueDescriptor *a, const ValueDescriptor *b);
// Match, as the match primitive and dictionary keys compare.
bool items_match(const ValueDescriptor *a, const ValueDescriptor *b);
// Two character vectors (or scalars) of one text; anything else is no text.
bool same_text(const ValueDescriptor *a, const ValueDescriptor *b);

// Open addressing over the items of a list, each slot a hash and a
// position (-1: empty); at most half full by its size.
struct ItemIndex {
    struct Slot { u64 hash; i64 at; };
    Work<Slot> slots;
    u64 mask = 0;
    int shift = 64;
    const ValueDescriptor *items = nullptr;
    ItemsEqual same = nullptr;
};

// Enters items[0..n-1], an item the same as one entered before keeping the
// earlier position. The items must stay where they are while the index is
// used. 0, or 6 when the table cannot be had.
int item_index_build(ItemIndex *x, const ValueDescriptor *items, i64 n, ItemsEqual same);
// The first position whose item is the same as want, or -1.
i64 item_index_find(const ItemIndex *x, const ValueDescriptor *want);
// The same for each of m items, into out; looks at the interrupt between
// them (INTERRUPT_ERROR).
int item_index_find_all(const ItemIndex *x, const ValueDescriptor *wants, i64 m, i64 *out);

// True when finding m items among n costs less by comparing each with
// every one than by building the table.
inline bool item_scan_is_cheaper(i64 n, i64 m) { return n <= 4 || m <= 4 || n <= 1024 / m; }

// out[j] = the first position i with items_match(keys[i], wants[j]), or n
// when there is none, for j < m. Looks at the interrupt before each item
// sought (INTERRUPT_ERROR); 6 when the table cannot be had.
int item_positions(const ValueDescriptor *keys, i64 n, const ValueDescriptor *wants, i64 m, i64 *out);
