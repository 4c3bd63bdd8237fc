// Editing in the pianoroll. Many notes at once: select all and clear, and copy and paste, from
// 10,000 to 100,000 notes; each should grow about linearly with the number of notes. One note
// on a long sequence: an edit, its undo and its redo, with the deferred update after each,
// from 10,000 to 1,000,000 notes; these should not grow with the sequence.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

#include "box_layer/box_data.h"

#include "module/module_harness.h"

namespace {

struct roll_with_notes {
    harness::module_harness h;
    vyr_object* seq = nullptr;
    vyr_object* roll = nullptr;

    explicit roll_with_notes(long notes) {
        seq = h.make_box("scrivlet", "benchedit");
        roll = h.make_box("pianoroll", "@name benchedit @patching_rect 0. 0. 900. 460.");
        fill(notes);
    }
    void fill(long notes) {
        h.send(seq, "record");
        for (long i = 0; i < notes; ++i)
            h.send(seq, "list 10 " + std::to_string(40 + i % 48) + " 100 50 1 1 0 0");
        h.send(seq, "stop");
        h.host().drain();
    }
    void command(const char* name) {
        object_method_imp(roll, gensym(name), nullptr, nullptr, nullptr, nullptr);
        h.host().drain();
    }
    void key(const char* name) {
        using key_fn = long (*)(void*, void*, const char*, long, const char*);
        harness::module_harness::method<key_fn>(roll, "key")(roll, nullptr, name, 0, "");
        h.host().drain();
    }
};

void select_all_and_clear(benchmark::State& state) {
    roll_with_notes r(0);
    for (auto _ : state) {
        state.PauseTiming();
        r.fill(state.range(0));
        state.ResumeTiming();
        r.command("selectall");
        r.command("clear");
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(select_all_and_clear)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void copy_and_paste(benchmark::State& state) {
    roll_with_notes r(state.range(0));
    r.command("selectall");
    r.command("copy");
    for (auto _ : state) {
        r.command("paste");
        state.PauseTiming();
        r.command("clear"); // the pasted notes are the selection
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(copy_and_paste)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// A note in the middle of the sequence moves up a semitone (a key), and the move is undone and
// redone; the view shows the middle of the sequence.
void one_edit_undo_redo(benchmark::State& state) {
    roll_with_notes r(state.range(0));
    const double middle = 10.0 * static_cast<double>(state.range(0)) / 2;
    object_attr_setfloat(r.roll, gensym("offset_x"),
                         middle / (10.0 * static_cast<double>(state.range(0)) + 1050) * 100);
    float domain[2] = {0, 0}, range[2] = {0, 0};
    object_attr_getfloat_array(r.roll, gensym("visible_domain"), 2, domain);
    object_attr_getfloat_array(r.roll, gensym("visible_range"), 2, range);
    // The first note whose start is in view, in its row.
    const double first = std::ceil(domain[0] / 10) * 10;
    const double pitch = 40 + std::fmod(first / 10 - 1, 48);
    const vyr_pt pt = {(first - domain[0]) / 10 + 1,
                       16 + (range[0] + range[1] - pitch - 1) * 8 + 4};
    vyr::box::deliver_mouse(r.roll, vyr::box::MouseKind::down, pt, 0);
    vyr::box::deliver_mouse(r.roll, vyr::box::MouseKind::up, pt, 0);
    r.h.host().drain();
    r.key("Up");
    if (!object_method_imp(r.roll, gensym("getcommandenabled"), gensym("undo"), nullptr, nullptr,
                           nullptr)) {
        state.SkipWithError("no note was selected");
        return;
    }
    r.command("undo");
    for (auto _ : state) {
        r.key("Up");
        r.command("undo");
        r.command("redo");
        r.command("undo");
    }
    state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(one_edit_undo_redo)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
