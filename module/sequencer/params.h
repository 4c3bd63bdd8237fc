// The eight parameter descriptors: their defaults, "setparam" with the exclusive roles, muting
// by parameter value, and the inlet and outlet descriptions.
#pragma once

#include "sequencer/sequencer.h"

// The role a descriptor holds (0 for none, 2, 3 or 4 for the exclusive roles, anything else
// without effect), decoded from the form it is kept in.
int param_role(const param_desc& p);
// Keeps role t in a descriptor in the form "setparam" takes it.
void param_set_role(param_desc& p, int t);

// Step 3 of creation: names, outlets, bounds, defaults and inlets, from index 7 down to 0.
void params_init(sequencer* x);

// The role step of "setparam": gives parameter i the role t and moves the exclusive roles
// 2, 3 and 4 between their holders.
void params_apply_role(sequencer* x, int i, int t);

// True when some mute entry names a parameter index (0 to 7) whose value in e equals the
// entry's value.
bool event_is_muted(const sequencer* x, const seq_event* e);
// Discards every mute entry ("unmuteall", "clear").
void mute_discard_all(sequencer* x);

void params_setparam(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
void params_mute(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
void params_unmute(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv);
void params_unmuteall(sequencer* x);
void params_assist(sequencer* x, void* box, long io, long index, char* text);
