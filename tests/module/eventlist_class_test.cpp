// The scrivleteventlist class as the module entry registers it.
#include "eventlist_fixture.h"

namespace {

// Finds the event list class among those registered outside patchers, giving null if it is not
// there. The tests check its message names, in order, and the form of each, then show what the
// forms mean to a user: a message of the internal form is refused with a console line and leaves
// the list as it was.
vyr_class* list_class() {
    return class_findbyname(common_symbols_gettable()->s_nobox, gensym("scrivleteventlist"));
}

TEST_F(EventListTest, ClassLivesOutsidePatchersWithItsMessagesInOrder) {
    ASSERT_NE(list_class(), nullptr);
    EXPECT_EQ(class_findbyname(common_symbols_gettable()->s_box, gensym("scrivleteventlist")),
              nullptr);
    std::vector<std::string> names;
    for (vyr_symbol* s : vyr::class_method_names(list_class()))
        names.push_back(s->s_name);
    const std::vector<std::string> expected = {
        "dump",           "cloneevent", "removeevent", "modifyevent", "modifyeventvalue",
        "gethangingnote", "getcopy",    "getsize",     "getindex",    "getid",
        "getduration",    "find",       "findregion",  "clear",       "truncate"};
    EXPECT_EQ(names, expected);
    // Only "dump" and "truncate" have a form a user can type; the other thirteen are for calls
    // from code.
    for (const std::string& name : expected) {
        bool typed = name == "dump" || name == "truncate";
        EXPECT_EQ(vyr::class_method_form(list_class(), gensym(name.c_str())),
                  typed ? VYR_A_NOTHING : VYR_A_CANT)
            << name;
    }
    void* attr = object_attr_get(list, gensym("name"));
    ASSERT_NE(attr, nullptr);
    EXPECT_EQ(vyr::attr_type(attr), gensym("symbol"));
}

TEST_F(EventListTest, InternalMessagesCannotBeTypedByAUser) {
    void* id = add(note(0, 60, 100));
    // Empties the console first, so that the comparison below sees only the two refusals.
    h.take_console();
    h.send(&list->ob, "removeevent 1");
    h.send(&list->ob, "clear");
    EXPECT_EQ(h.console(), (std::vector<std::string>{
                               "scrivleteventlist: error: doesn't understand \"removeevent\"",
                               "scrivleteventlist: error: doesn't understand \"clear\""}));
    EXPECT_EQ(size(), 1);
    EXPECT_EQ(copy_result(id), 0);
}

} // namespace
