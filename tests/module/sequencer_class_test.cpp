// The scrivlet class as users reach it: messages that share a handler answer alike, and every
// inlet and outlet carries its parameter.
#include "files_fixture.h"

using SequencerClass = FilesTest;

TEST_F(SequencerClass, BangAndNextEachStepToTheNextEvent) {
    record({"0 60 100 100", "250 62 100 100", "250 64 100 100"});
    send("start");
    // Empties what "start" sent, so that the steps below hold only what the three messages cause.
    played();
    std::vector<std::string> steps;
    for (const char* message : {"bang", "next", "bang"}) {
        send(message);
        // Only event tokens contain a slash; a time goes out as "T<n>" and is left out here.
        for (const std::string& token : played())
            if (token.find('/') != std::string::npos) steps.push_back(message + (" " + token));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"bang 60/100/100/1/1/0/0", "next 62/100/100/1/1/0/0",
                                               "bang 64/100/100/1/1/0/0"}));
}

TEST_F(SequencerClass, ImportAndReadBothReadAMidiFile) {
    put("in.mid", smf(0, 96, {track(cat({note(0, 60, 96), eot}))}));
    // The 96 ticks at 96 per quarter note become 500 ms at the MIDI default tempo of 120.
    const std::vector<values> note = {{0, 60, 100, 500, 1, 1, 0, 0}};
    for (const char* message : {"import in.mid", "read in.mid"}) {
        // Without this, the note from the first message would still be in the list when the second
        // is checked.
        run("clear");
        run(message);
        EXPECT_EQ(h.take_console(), std::vector<std::string>{}) << message;
        EXPECT_EQ(events(), note) << message;
    }
}

TEST_F(SequencerClass, EveryInletAndOutletCarriesItsParameter) {
    EXPECT_EQ(vyr::object_outlet_count(seq), EV_COUNT);
    EXPECT_EQ(vyr::object_inlet_count(seq), EV_COUNT);
    for (int k = 0; k < EV_COUNT; ++k)
        EXPECT_EQ(vyr::object_outlet(seq, k), seq->params[k].outlet);
    send("record");
    for (int k = 1; k < EV_COUNT; ++k)
        send("in" + std::to_string(k) + " " + std::to_string(10 + k));
    // The left inlet comes last: its 5 completes the event with the 11 to 17 already given to
    // inlets 1 to 7, which add no event themselves.
    send("5");
    const values expected = {5, 11, 12, 13, 14, 15, 16, 17};
    EXPECT_EQ(events(), std::vector<values>{expected});
}
