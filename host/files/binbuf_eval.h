// Evaluation of message lists, shared by binbuf_eval and the patcher-file loader.
#pragma once

#include "files/message_forms.h"

#include <span>
#include <vyr/vyr.h>

namespace vyr::files {

class text_sink;

// The messages of a list (the list owns them).
std::vector<message>& binbuf_messages(vyr_binbuf* b);
// True once an insert into the list was lost for want of memory.
bool binbuf_lost_any(const vyr_binbuf* b);
// A list whose messages go to `sink` as they are inserted (it keeps none); `sink` outlives it.
// Null without memory.
vyr_binbuf* binbuf_new_over(text_sink& sink);

// Evaluates messages in order. The first atom (a symbol) names the receiver, the object bound
// to it; the rest goes as a message box would send it. "#N CLASS ARGS..." creates an object
// of CLASS and binds "#X" to it, so the lines after it reach it: inside `patcher` as a box
// (named by "@varname NAME" among ARGS, else a fresh name); with no patcher, an object that
// the call made itself and nothing took over is freed when evaluation ends. The former
// binding of "#X" is restored at the end. Errors are console lines; evaluation goes on.
void eval_messages(std::span<const message> messages, vyr_object* patcher);

// Creates the object of a "#N CLASS ARGS..." line (inside `patcher` when given). *fresh is
// set when this call made it (not a constructor handing back an object that already existed).
// Null after a console error.
vyr_object* create_from_line(const message& m, vyr_object* patcher, bool* fresh);

// Splits "@varname NAME" off creation arguments; returns NAME or null.
vyr_symbol* take_varname(std::vector<vyr_atom>& args);

} // namespace vyr::files
