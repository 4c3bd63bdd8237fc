// A sequencer in a host whose default folder is a fresh directory, with helpers to put files
// there and to read back what the sequencer wrote.
#pragma once

#include "sequencer_fixture.h"
#include "smf_bytes.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

class FilesTest : public SequencerTest {
  protected:
    std::filesystem::path dir;

    void SetUp() override {
        SequencerTest::SetUp();
        dir = std::filesystem::path(::testing::TempDir()) /
              ("scrivlet_files_" + std::to_string(getpid()) + "_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        h.host().set_default_folder(dir.string());
    }
    // The default folder as the host names it when it lists the folders it searched.
    std::string searched_folder() const {
        std::string d = dir.lexically_normal().string();
        if (d.size() > 1 && d.back() == '/') d.pop_back();
        return d;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    void put(const std::string& name, const bytes& b) {
        std::ofstream f(dir / name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
    }
    void put_text(const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    }
    bytes get(const std::string& name) {
        std::ifstream f(dir / name, std::ios::binary);
        return bytes(std::istreambuf_iterator<char>(f), {});
    }
    std::string get_text(const std::string& name) {
        bytes b = get(name);
        return std::string(b.begin(), b.end());
    }
    // Sends a message, then runs the deferred work it queued (as vyr does after each send).
    void run(const std::string& message) {
        send(message);
        h.host().drain();
    }
    // Each event of x is known to the shared list by its identity, with its own values.
    static void expect_identities(sequencer* x) {
        for (long i = 0;; ++i) {
            auto* e = static_cast<seq_event*>(linklist_getindex(x->events, i));
            if (!e) break;
            void* found = nullptr;
            quickmap_lookup_key1(x->shared_list->identity_map, e, &found);
            auto* r = static_cast<list_event*>(found);
            ASSERT_NE(r, nullptr) << "event " << i << " has no copy";
            for (int k = 0; k < EV_COUNT; ++k)
                EXPECT_EQ(static_cast<int32_t>(r->v[k]), e->v[k]) << "event " << i;
        }
    }

    // Reads the bytes as a MIDI file through "read" and answers the console lines.
    std::vector<std::string> read_midi(const bytes& b, const std::string& args = "") {
        put("in.mid", b);
        h.take_console();
        run("read in.mid" + (args.empty() ? "" : " " + args));
        return h.take_console();
    }
};
