// Operand views, the result builder and the index origin shared by every
// primitive family.
#include "prim.h"
#include "core/arena.h"
#include "core/tables.h"
#include "core/valueops.h"
#include "core/storage.h"
#include <cstring>

// ---- Shapes -------------------------------------------------------------------------

i64 Shape::count() const {
    // Starts at 1 so a rank-0 shape counts one item; the product is not checked for overflow,
    // unlike checked_count.
    i64 n = 1;
    for (i64 k = 0; k < rank; k++) n *= dims[k];
    return n;
}

void shape_of(Shape *s, const Operand *o) {
    const ValueDescriptor *d = o->desc();
    // The rank is clamped into 0..MAX_RANK, so a negative rank reads no dimensions and dims is
    // never written past its end.
    s->rank = o->rank < 0 ? 0 : o->rank > MAX_RANK ? MAX_RANK : o->rank;
    for (i64 k = 0; k < s->rank; k++) s->dims[k] = value_dimension(d, k);
}

int checked_product(i64 a, i64 b, i64 *product) {
    if (a < 0 || b < 0) return fail(VEK_WS_FULL);
    // Overflow is tested before multiplying: for a = 2^32 and b = 2^31, INT64_MAX / a is 2^31 - 1,
    // below b, so it fails. When a is 0 the division is skipped and the product is 0.
    if (a != 0 && b > INT64_MAX / a) return fail(VEK_WS_FULL);
    *product = a * b;
    return 0;
}

int checked_count(const i64 *dims, i64 n, i64 *count) {
    i64 c = 1;
    // A zero dimension makes c 0 from then on, but a later negative dimension still fails, since b
    // is checked for sign: {3, 0, -1} fails at the third.
    for (i64 k = 0; k < n; k++)
        if (checked_product(c, dims[k], &c)) return VEK_WS_FULL;
    *count = c;
    return 0;
}

// ---- Results ----------------------------------------------------------------------------

ValueDescriptor *Result::desc() const { return &value_slot_table[slot]; }

// An operand that is the result slot loses its items when the slot is
// allocated: they are set aside first.
static int set_aside(Operand *o, i64 slot) {
    // Only an operand that is the result slot itself is set aside; a nonzero return from that is
    // taken as workspace full.
    return o && operand_is_slot(o, slot) ? set_operand_aside(o) : 0;
}

static void reread_after_allocation(Operand *o) {
    if (o) reread_operand(o);
}

int begin_result(Result *z, i64 slot, i64 type, const Shape &shape, Operand *a, Operand *b, bool fully_written) {
    i64 count;
    if (shape.rank < 0 || shape.rank > MAX_RANK) return fail(VEK_RANK);
    // Every check that can fail without side effects runs before anything is set aside, appended
    // or allocated.
    if (checked_count(shape.dims, shape.rank, &count)) return VEK_WS_FULL;
    i64 bytes = data_bytes(type, count);
    if (bytes < 0 || bytes > value_memory_limit()) return fail(VEK_WS_FULL);
    if (set_aside(a, slot) || set_aside(b, slot)) return VEK_WS_FULL;
    // Dimensions above the second go to the shape pool before the data, so
    // a full pool leaves the slot as it was.
    i64 pool = 0;
    // Only dimensions from the second on go to the pool; pool receives their position there and is
    // stored as d1 below.
    if (shape.rank > 2 && shape_pool_append(shape.dims + 1, shape.rank - 1, &pool)) return VEK_GLIST_FULL;
    // chunk_fully_written is global state read during the allocation; it is reset at once so later
    // allocations zero their blocks again.
    chunk_fully_written = fully_written;
    int e = alloc_slot_value(slot, type, shape.rank, count);
    chunk_fully_written = false;
    if (e) return fail(e);
    ValueDescriptor *d = &value_slot_table[slot];
    // Rank 3 with dims {2, 3, 4} gives count 24, d0 = 2 and d1 = pool; rank 0 gives d0 = count = 1
    // and d1 = 0.
    i64 d0 = shape.rank >= 1 ? shape.dims[0] : count, d1 = shape.rank == 2 ? shape.dims[1] : pool;
    set_slot_shape(slot, shape.rank, count, d0, d1);
    if (shape.rank == 1 && !is_inline_value(d)) d->dim0 = count;
    if (is_inline_value(d)) d->dim0 = d->dim1 = 0;   // a char or an item written in part leaves no stale bytes
    z->slot = slot;
    z->type = type;
    z->rank = shape.rank;
    z->count = count;
    z->data = value_data(d);
    // The allocation may have moved arena data, so each operand's data address is read again.
    reread_after_allocation(a);
    reread_after_allocation(b);
    return 0;
}

int begin_vector(Result *z, i64 slot, i64 type, i64 n, Operand *a, Operand *b, bool fully_written) {
    Shape s;
    s.rank = 1;
    s.dims[0] = n;
    return begin_result(z, slot, type, s, a, b, fully_written);
}

// A heap result's items are large blocks, a stack result's lie above it.
int begin_list_item(const Result &z, i64 k, i64 type, i64 n, void **data) {
    // The result's data is an array of descriptors; item k is cleared and then made a rank-1
    // vector of n items.
    ValueDescriptor *item = &((ValueDescriptor *)value_data(z.desc()))[k];
    memset(item, 0, sizeof *item);
    item->type = type;
    item->rank = 1;
    item->count = item->dim0 = n;
    // The result slot decides where the item's storage comes from; a failure returns the error
    // already recorded.
    if (alloc_descriptor_data(item, is_heap_slot(z.slot))) return (int)error_number;
    *data = value_data(item);
    return 0;
}

static int scalar_result(i64 slot, i64 type, const void *item) {
    Result z;
    Shape s;
    // A default Shape has rank 0 and count 1, so the value's 8 bytes go into the inline word.
    if (begin_result(&z, slot, type, s)) return (int)error_number;
    memcpy(z.data, item, 8);
    return 0;
}

int result_int(i64 slot, i64 type, i64 value) { return scalar_result(slot, type, &value); }

int result_copy(i64 slot, const Operand *o) {
    if (operand_is_slot(o, slot)) return 0;
    return copy_value_to_slot(slot, o->c, o->v);
}

struct ComplexItem { double re, im; };

template <class T>
static void gather_typed(T *out, const T *in, const i64 *at, i64 n) {
    for (i64 k = 0; k < n; k++) out[k] = in[at[k]];
}

void gather_items(void *out, const void *in, i64 width, const i64 *at, i64 n) {
    // Any width other than 1 or 16 is gathered as 8-byte words.
    switch (width) {
    case 1: gather_typed((char *)out, (const char *)in, at, n); break;
    case 16: gather_typed((ComplexItem *)out, (const ComplexItem *)in, at, n); break;
    default: gather_typed((i64 *)out, (const i64 *)in, at, n); break;
    }
}

// ---- Index origin ------------------------------------------------------------------------

int index_origin(i64 *io) {
    // An out-of-range current_io_slot falls back to SLOT_IO.
    const ValueDescriptor *d = &value_slot_table[current_io_slot >= 0 && current_io_slot < SLOT_COUNT ? current_io_slot : SLOT_IO];
    if ((d->type != T_BOOL && d->type != T_INT) || d->count != 1 || d->rank > 1) return fail(VEK_IO);
    // The value is a single item, so it is read from the inline word dim0.
    i64 v = d->dim0;
    if (v != 0 && v != 1) return fail(VEK_IO);
    *io = v;
    return 0;
}

int index_origin_in(i64 io_slot, i64 *io) {
    i64 outer = current_io_slot;
    // An out-of-range io_slot leaves the current one in force, and the outer value is restored
    // whatever index_origin returns.
    if (io_slot >= 0 && io_slot < SLOT_COUNT) current_io_slot = io_slot;
    int e = index_origin(io);
    current_io_slot = outer;
    return e;
}
