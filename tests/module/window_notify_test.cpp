// The editor window between its piano roll and its fields, bars and toggles.
#include "window_fixture.h"

namespace window_test {
namespace {

struct share_case {
    float visible, data; // the same lengths on both axes
    float horizontal;    // the horizontal bar's percentage afterwards
    float vertical;      // the vertical one's
};

TEST_F(WindowTest, DataDomainSetsBothBarsToTheVisibleShare) {
    const share_case cases[] = {
        {2, 8, 25, 25},     // a quarter of the data in view
        {8, 8, 90, 100},    // everything in view: the horizontal thumb stays a little short
        {12, 8, 90, 100},   // more than everything
        {0.05f, 8, 10, 10}, // below one hundredth: the share is 1, which the bars raise to 10
        {3, 0, 90, 100},    // no data but something in view counts as all of it
        {0, 0, 10, 10},     // nothing at all
    };
    for (const share_case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.visible << " of " << c.data);
        roll_set("visible_domain", 0, c.visible);
        roll_set("visible_range", 0, c.visible);
        roll_set("data_range", 0, c.data);
        roll_set("data_domain", 0, c.data);
        EXPECT_FLOAT_EQ(bar_percentage(w->hscroll), c.horizontal);
        EXPECT_FLOAT_EQ(bar_percentage(w->vscroll), c.vertical);
    }
}

TEST_F(WindowTest, OnlyTheDataDomainMovesTheThumbSizes) {
    roll_set("visible_domain", 0, 2);
    roll_set("visible_range", 0, 2);
    roll_set("data_range", 0, 8);
    EXPECT_FLOAT_EQ(bar_percentage(w->hscroll), 25); // the bars' own default
    roll_set("data_domain", 0, 4);
    EXPECT_FLOAT_EQ(bar_percentage(w->hscroll), 50);
    EXPECT_FLOAT_EQ(bar_percentage(w->vscroll), 25);
}

TEST_F(WindowTest, HorizontalOffsetAndBarFollowEachOther) {
    object_attr_setfloat(w->hscroll, gensym("percentage"), 30);
    roll_set("offset_x", 20.0);
    EXPECT_FLOAT_EQ(bar_value(w->hscroll), 35);
    roll_set("offset_x", 0.0);
    drag_bar_to(w->hscroll, 35);
    EXPECT_FLOAT_EQ(roll->offset_x, 20);
    EXPECT_FLOAT_EQ(bar_value(w->hscroll), 35);
}

// The bar's value is the offset plus half the thumb on both axes, and a drag sets the offset
// by the inverse of that, so the thumb stays under the pointer and the roll does not jump.
TEST_F(WindowTest, DraggingTheVerticalBarKeepsTheThumbWhereItWasDragged) {
    object_attr_setfloat(w->vscroll, gensym("percentage"), 20);
    drag_bar_to(w->vscroll, 50);
    EXPECT_FLOAT_EQ(roll->offset_y, 40);
    EXPECT_FLOAT_EQ(bar_value(w->vscroll), 50);
    drag_bar_to(w->vscroll, 50.5);
    EXPECT_FLOAT_EQ(roll->offset_y, 40.5);
    EXPECT_FLOAT_EQ(bar_value(w->vscroll), 50.5);
    roll_set("offset_y", 40.0);
    EXPECT_FLOAT_EQ(bar_value(w->vscroll), 50);
}

TEST_F(WindowTest, ScrollLockStopsTheBarsMovingTheRollButNotTheRollMovingTheBars) {
    object_attr_setchar(roll, cs()->s_lockscroll, 1);
    EXPECT_EQ(w->scroll_lock, 1);
    roll_set("offset_x", 10.0);
    roll_set("offset_y", 30.0);
    drag_bar_to(w->hscroll, 60);
    drag_bar_to(w->vscroll, 70);
    EXPECT_FLOAT_EQ(roll->offset_x, 10);
    EXPECT_FLOAT_EQ(roll->offset_y, 30);
    roll_set("offset_x", 20.0);
    EXPECT_FLOAT_EQ(bar_value(w->hscroll), 32.5);

    object_attr_setchar(roll, cs()->s_lockscroll, 0);
    EXPECT_EQ(w->scroll_lock, 0);
    drag_bar_to(w->hscroll, 60);
    EXPECT_FLOAT_EQ(roll->offset_x, 47.5);
}

TEST_F(WindowTest, TrackTogglesSetTheRollsTrackVisibility) {
    using mousedown = void (*)(void*, vyr_object*, vyr_pt, long);
    vyr_object* third = w->track_toggles[2];
    roll->track_visible[2] = 7;
    harness::module_harness::method<mousedown>(third, "mousedown")(third, nullptr, {3, 3}, 0);
    EXPECT_EQ(object_attr_getchar(third, gensym("state")), 0);
    EXPECT_EQ(roll->track_visible[2], 0);
    EXPECT_EQ(object_attr_getchar(roll, gensym("track3visible")), 0);

    roll->track_visible[31] = 7;
    object_attr_setchar(w->track_toggles[31], gensym("state"), 0);
    EXPECT_EQ(roll->track_visible[31], 0);
    object_attr_setchar(w->track_toggles[31], gensym("state"), 1);
    EXPECT_EQ(roll->track_visible[31], 1);
    for (int k = 0; k < WINDOW_TRACK_COUNT; ++k) {
        if (k != 2 && k != 31) {
            EXPECT_EQ(roll->track_visible[k], 0) << "track " << k + 1;
        }
    }
}

TEST_F(WindowTest, TypingATrackSetsTheNewEventTrackAndSendsTheValues) {
    fields[WINDOW_TRACK_FIELD]->value = 4;
    object_notify(fields[WINDOW_TRACK_FIELD], cs()->s_modified, nullptr);
    EXPECT_EQ(roll->new_event_track, 3);
    ASSERT_EQ(log.lists.size(), 1u);
    const std::vector<vyr_atom>& sent = log.lists[0];
    ASSERT_EQ(sent.size(), 8u);
    // Nothing was selected yet: only the typed value is there, as a float.
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k) {
        if (k == WINDOW_TRACK_FIELD) {
            EXPECT_EQ(sent[k].a_type, VYR_A_FLOAT);
            EXPECT_EQ(atom_getfloat(&sent[k]), 4.0);
        } else {
            EXPECT_EQ(sent[k].a_type, VYR_A_NOTHING) << "value " << k;
        }
    }
}

vyr_atom long_atom(vyr_long n) {
    vyr_atom a{};
    atom_setlong(&a, n);
    return a;
}

TEST_F(WindowTest, ASelectionFillsEveryFieldAndSendsNothingBack) {
    vyr_atom selected[8];
    const vyr_long values[8] = {1500, 64, 90, 250, 2, 5, 7, -3};
    for (int k = 0; k < 8; ++k)
        selected[k] = long_atom(values[k]);
    object_notify(roll, cs()->s_pianoroll_selection, selected);
    for (int k = 0; k < WINDOW_FIELD_COUNT; ++k) {
        EXPECT_EQ(fields[k]->value, static_cast<double>(values[k])) << "field " << k;
        EXPECT_EQ(fields[k]->floats, 1) << "field " << k; // and it reported the change
    }
    EXPECT_TRUE(log.lists.empty());
    EXPECT_EQ(w->updating, 0);

    // An edit then carries the selection with the edited value in its place.
    fields[1]->value = 66;
    object_notify(fields[1], cs()->s_modified, nullptr);
    ASSERT_EQ(log.lists.size(), 1u);
    const std::vector<vyr_atom>& sent = log.lists[0];
    ASSERT_EQ(sent.size(), 8u);
    EXPECT_EQ(sent[1].a_type, VYR_A_FLOAT);
    EXPECT_EQ(atom_getfloat(&sent[1]), 66.0);
    for (int k = 0; k < 8; ++k) {
        if (k == 1) continue;
        EXPECT_EQ(sent[k].a_type, VYR_A_LONG);
        EXPECT_EQ(atom_getlong(&sent[k]), values[k]);
    }
}

TEST_F(WindowTest, ThePointersPositionShowsInTheReadOuts) {
    vyr_atom at[2];
    atom_setfloat(&at[0], 1234.5);
    atom_setfloat(&at[1], 61);
    object_notify(roll, cs()->s_pianoroll_position, at);
    EXPECT_EQ(pos_time->value, 1234.5);
    EXPECT_EQ(pos_pitch->value, 61.0);
    EXPECT_TRUE(log.lists.empty());
}

TEST_F(WindowTest, FreedBoxesLeaveEmptySlotsThatLaterNotificationsSkip) {
    object_free(w->vscroll);
    EXPECT_EQ(w->vscroll, nullptr);
    roll_set("offset_y", 10.0); // no bar to move any more
    roll_set("data_domain", 0, 4);
    object_free(fields[3]);
    EXPECT_EQ(w->edit_fields[3], nullptr);
    vyr_atom selected[8];
    for (auto& a : selected)
        a = long_atom(1);
    object_notify(roll, cs()->s_pianoroll_selection, selected);
    EXPECT_EQ(fields[0]->value, 1.0);

    object_free(roll);
    EXPECT_EQ(w->pianoroll, nullptr);
    fields[0]->value = 9;
    object_notify(fields[0], cs()->s_modified, nullptr); // nowhere to send it
    EXPECT_TRUE(log.lists.empty());
}

// Our host tells only listeners of an attribute change, and the window is not its own
// listener, so this takes a window that listens to itself.
TEST_F(WindowTest, RenamingAWindowThatHearsItselfRenamesItsRoll) {
    listen(&w->ob);
    object_attr_setsym(w, gensym("name"), gensym("other"));
    EXPECT_EQ(roll->name, gensym("other"));
}

} // namespace
} // namespace window_test
