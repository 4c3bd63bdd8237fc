// The scrivlet class as registered: shared handlers, the hidden "name" attribute, the marks.
#include "sequencer_fixture.h"

using SequencerClass = SequencerTest;

TEST_F(SequencerClass, BangAndNextReachTheSameHandlerAsDoImportAndRead) {
    auto method = [&](const char* name) {
        return object_method_direct_getmethod(seq, gensym(name));
    };
    ASSERT_NE(method("next"), nullptr);
    EXPECT_EQ(method("bang"), method("next"));
    if (method("import")) {
        EXPECT_EQ(method("read"), method("import"));
    }
}

TEST_F(SequencerClass, DumpIsMarkedUndocumentedAndNameIsAHiddenAttribute) {
    auto* methods =
        static_cast<vyr_hashtab*>(class_extra_lookup(seq->ob.o_class, gensym("methods")));
    ASSERT_NE(methods, nullptr);
    void* dump = nullptr;
    ASSERT_EQ(hashtab_lookup(methods, gensym("dump"), &dump), 0);
    EXPECT_EQ(object_attr_getlong(dump, gensym("undocumented")), 1);

    void* name = object_attr_get(seq, gensym("name"));
    ASSERT_NE(name, nullptr);
    for (const char* property : {"invisible", "undocumented"}) {
        long argc = 0;
        const vyr_atom* argv = attr_property(name, gensym(property), &argc);
        ASSERT_NE(argv, nullptr) << property;
        ASSERT_EQ(argc, 1);
        EXPECT_EQ(atom_getlong(argv), 1);
    }
    EXPECT_EQ(object_attr_getsym(seq, gensym("name")), seq->name);
}

TEST_F(SequencerClass, EveryInletAndOutletCarriesItsParameter) {
    EXPECT_EQ(vyr::object_outlet_count(seq), P_COUNT);
    EXPECT_EQ(vyr::object_inlet_count(seq), P_COUNT);
    for (int k = 0; k < P_COUNT; ++k)
        EXPECT_EQ(vyr::object_outlet(seq, k), seq->params[k].outlet);
    send("record");
    for (int k = 1; k < P_COUNT; ++k)
        send("in" + std::to_string(k) + " " + std::to_string(10 + k));
    send("5");
    const values expected = {5, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(events(), std::vector<values>{expected});
}
