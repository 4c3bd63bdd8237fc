// The pianoroll far zoomed out, where a pixel column holds several notes: what the notes in a
// region are (the same as the list's "findregion"), the marks of short notes in their rows, and
// the velocity lane's bars.
#include "pianoroll_fixture.h"

#include "draw/graphics.h"
#include "memory/fault_injection.h"
#include "standard_boxes/pianoroll.h"
#include "standard_boxes/pianoroll_marks.h"

#include <string>
#include <utility>
#include <vector>

namespace {

using box_pixels::rgb;

class PianorollZoomedOut : public PianorollTest {
  protected:
    // The middle of a pitch's row.
    static int row_y(double pitch) { return static_cast<int>(at(0, pitch).y); }
};

// At zoom 0.01 a pixel is a second.
// Outlines of tracks 1 and 2 (their colours at half), the selection's orange.
constexpr rgb dark_red{0.3, 0, 0}, dark_green{0, 0.3, 0}, orange{1, 0.55, 0};

std::string named(rgb c) {
    return box_pixels::text(c);
}

TEST_F(PianorollZoomedOut, NotesOfARegionAreThoseFindregionGivesInItsOrder) {
    record({{0, 60, 100, 10000, 1, 1},
            {1000, 60, 90, 1000, 1, 1}, // ends exactly at 2000
            {2000, 61, 80, 1000, 1, 2}, // starts exactly at 2000
            {3000, 62, 70, 500, 1, 1},
            {3000, 59, 60, 500, 1, 1},
            {5000, 60, 50, 200, 1, 1}});
    auto* x = reinterpret_cast<vyr::boxes::pianoroll*>(roll);
    using findregion_fn =
        long (*)(void*, vyr_linklist*, const double*, const double*, const double*, const double*);
    using getcopy_fn = long (*)(void*, void*, double*);
    auto findregion = harness::module_harness::method<findregion_fn>(list(), "findregion");
    auto getcopy = harness::module_harness::method<getcopy_fn>(list(), "getcopy");
    vyr_linklist* found = linklist_new();
    linklist_flags(found, VYR_LINKLIST_DONTFREE);
    struct Case {
        double start, end, low, high;
    };
    for (const Case c : {Case{2000, 2000, 0, 127}, Case{2500, 3000, 60, 61.7},
                         Case{0, 10000, 59, 62}, Case{4000, 1000, 0, 127}, Case{6000, 9000, 0, 127},
                         Case{-500, 0, 60, 60}, Case{20000, 30000, 0, 127}}) {
        SCOPED_TRACE(std::to_string(c.start) + " to " + std::to_string(c.end));
        linklist_clear(found);
        findregion(list(), found, &c.start, &c.end, &c.low, &c.high);
        std::vector<std::pair<void*, vyr::boxes::EventValues>> want;
        for (long i = 0; i < linklist_getsize(found); ++i) {
            vyr::boxes::EventValues v{};
            getcopy(list(), linklist_getindex(found, i), v.data());
            want.emplace_back(linklist_getindex(found, i), v);
        }
        std::vector<vyr::boxes::RegionNote> with_ids, without;
        vyr::boxes::pianoroll_notes_in(x, c.start, c.end, c.low, c.high, true, with_ids);
        vyr::boxes::pianoroll_notes_in(x, c.start, c.end, c.low, c.high, false, without);
        ASSERT_EQ(with_ids.size(), want.size());
        ASSERT_EQ(without.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(with_ids[i].id, want[i].first);
            EXPECT_EQ(with_ids[i].v, want[i].second);
            EXPECT_EQ(without[i].v, want[i].second);
        }
    }
    object_free(found);
}

TEST_F(PianorollZoomedOut, AmongNotesReadWithoutIdsTheWantedOnesAndTheirTwinsGetTheirs) {
    record({{0, 60, 100, 5000, 1, 1}, // sounding at the region's start: its id comes with it
            {1000, 62, 90, 100, 1, 1},
            {2000, 64, 80, 100, 1, 1},
            {2000, 64, 80, 100, 1, 1}, // the same values as the one before
            {3000, 65, 70, 100, 1, 1}});
    auto* x = reinterpret_cast<vyr::boxes::pianoroll*>(roll);
    std::vector<vyr::boxes::RegionNote> named, plain;
    vyr::boxes::pianoroll_notes_in(x, 500, 4000, 0, 127, true, named);
    vyr::boxes::pianoroll_notes_in(x, 500, 4000, 0, 127, false, plain);
    ASSERT_EQ(named.size(), 5u);
    ASSERT_EQ(plain.size(), 5u);
    void* const wanted[] = {named[2].id};
    vyr::boxes::pianoroll_name_notes(x, wanted, plain);
    for (size_t i = 0; i < plain.size(); ++i) {
        SCOPED_TRACE(i);
        const bool known = i == 0 || i == 2 || i == 3;
        EXPECT_EQ(plain[i].id, known ? named[i].id : nullptr);
    }
    EXPECT_NE(plain[3].id, plain[2].id);
}

TEST_F(PianorollZoomedOut, ShortNotesShowAsMarksInTheOrderTheyCome) {
    record({// Two tracks in one pixel of a row: the later one shows.
            {5000, 80, 100, 100, 1, 1},
            {5200, 80, 100, 100, 1, 2},
            // A mark, then a long note from the next pixel, then a mark inside the long note.
            {10000, 70, 100, 100, 1, 1},
            {11000, 70, 100, 20000, 1, 2},
            {20000, 70, 100, 100, 1, 1}});
    object_attr_setfloat(roll, gensym("zoom_x"), 0.01);
    const box_pixels::image img = picture();
    ASSERT_TRUE(img.ok());
    const int y80 = row_y(80), y70 = row_y(70);
    struct Spot {
        int x, y;
        rgb want;
        const char* what;
    };
    for (const Spot& s : {Spot{5, y80, dark_green, "the later track's mark"},
                          Spot{6, y80, dark_green, "the mark's second pixel"},
                          Spot{10, y70, dark_red, "the mark before the long note"},
                          Spot{11, y70, dark_green, "the long note's outline over that mark"},
                          Spot{20, y70, dark_red, "the mark inside the long note"},
                          Spot{21, y70, dark_red, "its second pixel"}}) {
        const rgb got = img.at(s.x, s.y);
        EXPECT_TRUE(box_pixels::near(got, s.want, 0.03)) << s.what << ": " << named(got);
    }
    const rgb inside = img.at(15, y70), empty = img.at(8, y80);
    EXPECT_GT(inside.g, 0.45) << named(inside);
    EXPECT_LT(inside.r, 0.2) << named(inside);
    EXPECT_GT(empty.r, 0.8) << named(empty);

    // A selected mark is the selection's orange, over the long note too.
    click({20 + 0.5, at(0, 70).y});
    const box_pixels::image chosen = picture();
    for (int px : {20, 21}) {
        const rgb got = chosen.at(px, y70);
        EXPECT_TRUE(box_pixels::near(got, orange, 0.03)) << px << ": " << named(got);
    }
    // Dragged 20 s later and two rows up, it shows where it would go before the release.
    mouse(vyr::box::MouseKind::down, {20 + 0.5, at(0, 70).y});
    mouse(vyr::box::MouseKind::drag, {40 + 0.5, at(0, 72).y});
    const rgb moving = picture().at(41, row_y(72));
    EXPECT_TRUE(box_pixels::near(moving, orange, 0.03)) << named(moving);
    mouse(vyr::box::MouseKind::up, {40 + 0.5, at(0, 72).y});
    EXPECT_NE(find(40000, 72), nullptr);
}

// With every note selected a paint tells the selected ones without their ids; a note that
// comes afterwards is not selected and shows plain, and a drag previews every selected note.
TEST_F(PianorollZoomedOut, EveryNoteSelectedShowsSoAndANoteAddedLaterShowsPlain) {
    record({{5000, 80, 100, 100, 1, 1}, {10000, 70, 100, 100, 1, 1}});
    object_attr_setfloat(roll, gensym("zoom_x"), 0.01);
    command("selectall");
    const int y80 = row_y(80), y70 = row_y(70), y72 = row_y(72);
    struct Spot {
        int x, y;
        rgb want;
        const char* what;
    };
    auto expect = [&](const box_pixels::image& img, std::initializer_list<Spot> spots) {
        ASSERT_TRUE(img.ok());
        for (const Spot& s : spots) {
            const rgb got = img.at(s.x, s.y);
            EXPECT_TRUE(box_pixels::near(got, s.want, 0.03)) << s.what << ": " << named(got);
        }
    };
    expect(picture(), {{5, y80, orange, "the first note, selected"},
                       {10, y70, orange, "the second, selected"}});
    // Dragged 20 s later and two rows up: both show where they would go.
    mouse(vyr::box::MouseKind::down, {10 + 0.5, at(0, 70).y});
    mouse(vyr::box::MouseKind::drag, {30 + 0.5, at(0, 72).y});
    expect(picture(), {{25, row_y(82), orange, "the first note's preview"},
                       {30, y72, orange, "the second's preview"}});
    mouse(vyr::box::MouseKind::up, {30 + 0.5, at(0, 72).y});
    ASSERT_NE(find(25000, 82), nullptr);
    void* slot = nullptr;
    const double added[8] = {20000, 70, 100, 100, 1, 1, 0, 0};
    using cloneevent_fn = long (*)(void*, const double*, void**, long);
    ASSERT_EQ(harness::module_harness::method<cloneevent_fn>(list(), "cloneevent")(
                  list(), added, &slot, 0),
              0);
    h.host().drain();
    expect(picture(), {{25, row_y(82), orange, "the first note, moved and still selected"},
                       {30, y72, orange, "the second, moved and still selected"},
                       {20, y70, dark_red, "the added note, not selected"}});
}

TEST_F(PianorollZoomedOut, ALaneColumnShowsItsLoudestBarAndItsSelectedOneOverIt) {
    record({{40000, 60, 40, 100, 1, 1}, {40100, 61, 120, 100, 1, 1}, {40200, 62, 60, 100, 1, 1}});
    object_attr_setfloat(roll, gensym("zoom_x"), 0.01);
    auto lane_at = [&](const box_pixels::image& img, double velocity) {
        return img.at(41, static_cast<int>(lane(0, velocity).y));
    };
    const box_pixels::image img = picture();
    // The loudest bar, at alpha 0.8 over the lane, rises to 120; nothing above it.
    const rgb loud = lane_at(img, 100), above = lane_at(img, 126);
    EXPECT_TRUE(box_pixels::near(loud, box_pixels::over({0.6, 0, 0}, 0.8, {0.93, 0.93, 0.95})))
        << named(loud);
    EXPECT_GT(above.g, 0.85) << named(above);
    // Selecting the softest note puts its orange bar over the loudest.
    click({40 + 0.5, at(0, 60).y});
    const box_pixels::image chosen = picture();
    const rgb low = lane_at(chosen, 20), high = lane_at(chosen, 100);
    EXPECT_TRUE(box_pixels::near(low, orange, 0.03)) << named(low);
    EXPECT_TRUE(box_pixels::near(high, loud)) << named(high);
}

TEST_F(PianorollZoomedOut, APaintWithoutMemoryForTheNotesInViewEndsAndTheNextShowsThem) {
    std::vector<std::array<int, 6>> notes;
    for (int i = 0; i < 300; ++i)
        notes.push_back({i * 1000, 50 + i % 40, 100, 100, 1, 1 + i % 3});
    record(notes);
    object_attr_setfloat(roll, gensym("zoom_x"), 0.01);
    click({100 + 0.5, at(0, 50 + 100 % 40).y}); // a selection: the paint asks for ids too
    auto* x = reinterpret_cast<vyr::boxes::pianoroll*>(roll);
    vyr_object* view = vyr::box::box_view(roll);
    vyr::draw::Canvas canvas(400, 456);
    ASSERT_TRUE(canvas.ok());
    vyr::draw::PaintScope scope(view, canvas.cr(), {0, 0, 400, 456});
    namespace faults = vyr::faults;
    for (long n = 1;; ++n) {
        SCOPED_TRACE(n);
        x->st->in_view = {}; // what a first paint must allocate
        faults::reset();
        faults::fail_nth(faults::call::operator_new, n);
        bool threw = false;
        try {
            vyr::boxes::pianoroll_paint(x, view);
        } catch (const std::bad_alloc&) {
            threw = true;
        }
        const bool failed = faults::failures() > 0;
        faults::reset();
        EXPECT_FALSE(threw);
        if (!failed) break;
    }
    const rgb mark = picture().at(3, row_y(53)); // the note at 3 s, on track 1
    EXPECT_TRUE(box_pixels::near(mark, dark_red, 0.03)) << named(mark);
}

// The colour of a pixel of an opaque canvas.
rgb canvas_at(vyr::draw::Canvas& canvas, int x, int y) {
    cairo_surface_flush(canvas.surface());
    const unsigned char* data = cairo_image_surface_get_data(canvas.surface());
    const int stride = cairo_image_surface_get_stride(canvas.surface());
    const uint32_t p = *reinterpret_cast<const uint32_t*>(data + y * stride + x * 4);
    return {((p >> 16) & 0xff) / 255.0, ((p >> 8) & 0xff) / 255.0, (p & 0xff) / 255.0};
}

TEST(RowMarks, ALaterMarkCoversAnEarlierOneAsImageOrAsFills) {
    // At scale 1 the marks go into an image laid over the drawing; at scale 2 they are filled.
    for (const double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        vyr::draw::Canvas canvas(static_cast<int>(12 * scale), static_cast<int>(20 * scale));
        ASSERT_TRUE(canvas.ok());
        cairo_scale(canvas.cr(), scale, scale);
        vyr_jgraphics g{canvas.cr()};
        vyr::boxes::RowMarks marks(&g);
        marks.add(1, {8, 10, 10, 10}, {0, 1, 0, 1}); // green comes first of the colours
        marks.add(0, {2, 4, 0, 10}, {1, 0, 0, 1});
        marks.add(0, {3, 5, 0, 10}, {0, 1, 0, 1}); // over the red one's second pixel
        marks.add(0, {4, 6, 0, 10}, {0, 1, 0, 1}); // joins the green run
        marks.add(1, {0, 2, 10, 10}, {0, 0, 1, 0.5});
        marks.cut(1, 1); // something drawn on its own from x 1 on
        marks.draw();
        auto at = [&](int x, int y) {
            return canvas_at(canvas, static_cast<int>(x * scale), static_cast<int>(y * scale));
        };
        struct Spot {
            int x, y;
            rgb want;
        };
        for (const Spot& s : {Spot{2, 5, {1, 0, 0}}, Spot{3, 5, {0, 1, 0}}, Spot{5, 5, {0, 1, 0}},
                              Spot{6, 5, box_pixels::white}, Spot{0, 15, {0.5, 0.5, 1}},
                              Spot{1, 15, box_pixels::white}}) {
            const rgb got = at(s.x, s.y);
            EXPECT_TRUE(box_pixels::near(got, s.want)) << s.x << "," << s.y << ": " << named(got);
        }
    }
}

} // namespace
