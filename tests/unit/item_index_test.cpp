// The hash of whole items against match: every pair of values that match
// must hash alike, however each is held (inline, in a block of its own, in
// a list that keeps its texts in its own block), or a hashed search misses
// a key the key-by-key one finds.
#include "interpreter_fixture.h"
#include "core/names.h"
#include "primitives/item_index.h"

namespace {

class ItemIndexTest : public InterpreterFixture {
protected:
    static const ValueDescriptor *global(const char *name) {
        i64 g = lookup_name(name, 'G');
        EXPECT_GE(g, 0) << name;
        return &value_slot_table[global_name_table[g].index];
    }
    static const ValueDescriptor *items(const char *name) { return (const ValueDescriptor *)global(name)->data; }
};

TEST_F(ItemIndexTest, ValuesThatMatchHashAlike) {
    // a and b hold the same items made in different ways: texts cut from a
    // table's text column against literals, a computed -0.0 against 0.0,
    // numbers computed against typed ones
    run("u<-([] s<-('ab';'a';'';'ab ';'xyz'))");
    run("s<-u.s");
    run("z<-0.0*_1.5");
    ASSERT_EQ(run("a<-s,(0.0;1.5;(1;'ab');2 2#1 2 3 4;`q;2024.05.17;09:05;0j1;(,1;''))"), "");
    ASSERT_EQ(run("b<-('ab';'a';'';'ab ';'xyz';z;3%2;(1;'ab');2 2#1 2 3 4;`q;2024.05.17;09:05;0j1;(,1;''))"), "");
    ASSERT_EQ(run("^a"), "14\n");
    ASSERT_EQ(run("^b"), "14\n");
    const ValueDescriptor *x = items("a"), *y = items("b");
    for (i64 i = 0; i < 14; i++) {
        EXPECT_TRUE(values_match(&x[i], &y[i])) << i;
        EXPECT_EQ(item_hash(&x[i]), item_hash(&y[i])) << i;
    }
}

TEST_F(ItemIndexTest, KindsThatMatchTellsApartAreFoundApart) {
    // the hash may let these meet; the table must still keep them apart
    ASSERT_EQ(run("k<-('a';,'a';1;,1;1.0;`a;'ab';'ab ';'';0#0;2 2#1;,4#1)"), "");
    const ValueDescriptor *k = items("k");
    ItemIndex x;
    ASSERT_EQ(item_index_build(&x, k, 12, items_match), 0);
    for (i64 i = 0; i < 12; i++) EXPECT_EQ(item_index_find(&x, &k[i]), i) << i;
    // texts that differ in any byte, the last of a long one included, hash apart
    ASSERT_EQ(run("t<-('abcdefghij';'abcdefghik';'bbcdefghij';'abcdefgh';'abcdefgh ')"), "");
    const ValueDescriptor *t = items("t");
    for (i64 i = 0; i < 5; i++)
        for (i64 j = i + 1; j < 5; j++) EXPECT_NE(item_hash(&t[i]), item_hash(&t[j])) << i << " " << j;
}

TEST_F(ItemIndexTest, TextsAreTheSameWhateverTheFormOfASingleCharacter) {
    // a one-character text given as a scalar finds the text of one, as the
    // texts given to select a table's rows always have
    ASSERT_EQ(run("g<-('a';'bc';1)"), "");
    ASSERT_EQ(run("c<-(,'a';'bc';,1)"), "");
    ItemIndex x;
    ASSERT_EQ(item_index_build(&x, items("g"), 3, same_text), 0);
    EXPECT_EQ(item_index_find(&x, &items("c")[0]), 0);
    EXPECT_EQ(item_index_find(&x, &items("c")[1]), 1);
    EXPECT_EQ(item_index_find(&x, &items("c")[2]), -1);   // not a text
    EXPECT_EQ(item_index_find(&x, &items("g")[2]), -1);
}

}  // namespace
