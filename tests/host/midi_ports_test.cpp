// The host's MIDI ports: messages are always valid MIDI, outputs get every message in the
// order they were opened, and listeners that come or go during a delivery take effect from
// the next message.
#include "midi/midi_ports.h"
#include "runtime.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using vyr::midi::ShortMessage;

TEST(MidiMessages, NumbersAreBroughtIntoRange) {
    struct Case {
        ShortMessage m;
        int status, data1, data2, size;
    };
    const Case cases[] = {
        {vyr::midi::note_message(1, 60, 100), 0x90, 60, 100, 3},
        {vyr::midi::note_message(16, 0, 0), 0x9F, 0, 0, 3},
        {vyr::midi::note_message(0, -5, 300), 0x90, 0, 127, 3},
        {vyr::midi::note_message(17, 128, -1), 0x9F, 127, 0, 3},
        {vyr::midi::note_message(-100000, 1L << 40, 64), 0x90, 127, 64, 3},
        {vyr::midi::program_message(3, 0), 0xC2, 0, 0, 2},
        {vyr::midi::program_message(3, 999), 0xC2, 127, 0, 2},
        {vyr::midi::control_message(10, 7, 200), 0xB9, 7, 127, 3},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.status, c.status);
        EXPECT_EQ(c.m.data1, c.data1);
        EXPECT_EQ(c.m.data2, c.data2);
        EXPECT_EQ(c.m.size, c.size);
    }
}

struct Logged : vyr::midi::MidiOutput {
    std::vector<std::string>* log;
    std::string tag;
    Logged(std::vector<std::string>* l, std::string t) : log(l), tag(std::move(t)) {}
    ~Logged() override { log->push_back(tag + " closed"); }
    void send(double time, const ShortMessage& m) override {
        log->push_back(tag + " " + std::to_string(static_cast<int>(time)) + " " +
                       std::to_string(m.data1));
    }
    std::string name() const override { return tag; }
};

TEST(MidiPorts, OutputsGetEveryMessageInOrderAndCloseNewestFirst) {
    vyr::Host host;
    std::vector<std::string> log;
    vyr::midi::MidiPorts& ports = vyr::midi::ports_of(host);
    EXPECT_FALSE(ports.has_outputs());
    ports.add_output(std::make_unique<Logged>(&log, "a"));
    ports.add_output(std::make_unique<Logged>(&log, "b"));
    ports.send(5, vyr::midi::note_message(1, 60, 1));
    ports.close_outputs();
    ports.send(6, vyr::midi::note_message(1, 61, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"a 5 60", "b 5 60", "b closed", "a closed"}));
}

TEST(MidiPorts, TheHostsPortsEndWithIt) {
    std::vector<std::string> log;
    {
        vyr::Host host;
        vyr::midi::ports_of(host).add_output(std::make_unique<Logged>(&log, "a"));
    }
    EXPECT_EQ(log, (std::vector<std::string>{"a closed"}));
}

struct Listener : vyr::midi::InputListener {
    std::vector<std::string>* log = nullptr;
    std::string tag;
    std::function<void()> on_receive;
    void received(const ShortMessage& m) override {
        log->push_back(tag + " " + std::to_string(m.data1));
        if (on_receive) on_receive();
    }
};

TEST(MidiPorts, ListenersThatComeOrGoDuringADeliveryCountFromTheNextMessage) {
    vyr::midi::MidiPorts ports;
    std::vector<std::string> log;
    Listener a, b, c;
    a.log = b.log = c.log = &log;
    a.tag = "a";
    b.tag = "b";
    c.tag = "c";
    // a removes b and adds c while the first message is delivered.
    a.on_receive = [&] {
        ports.remove_listener(&b);
        ports.add_listener(&c);
        a.on_receive = nullptr;
    };
    ports.add_listener(&a);
    ports.add_listener(&b);
    ports.add_listener(&a); // once only
    ports.deliver_input(vyr::midi::note_message(1, 60, 1));
    ports.deliver_input(vyr::midi::note_message(1, 61, 1));
    EXPECT_EQ(log, (std::vector<std::string>{"a 60", "a 61", "c 61"}));
}

} // namespace
