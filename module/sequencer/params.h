// The eight parameter descriptors: their defaults, "setparam" with the exclusive roles, muting
// by parameter value, and the inlet and outlet descriptions.
#pragma once

#include "sequencer/sequencer.h"

// The exclusive roles, each held by one parameter at most, named for the parameter that holds
// it on a fresh sequencer. Roles 2 and 4 always have a holder, role 3 may have none. A role
// outside these (any other number a "setparam" line gives) is stored without effect.
enum class exclusive_role : int { none = 0, pitch = 2, velocity = 3, duration = 4 };

// A descriptor's role byte keeps the role in its setparam form: the role plus one, 0 for none.
// That is the form a "setparam" argument takes, so a saved line, which carries the byte as
// held, gives the role back when it is read.
inline constexpr int8_t role_setparam_form(int role) {
    return role == 0 ? 0 : static_cast<int8_t>(role + 1);
}
inline constexpr int role_of_setparam_form(int8_t form) {
    return form == 0 ? 0 : form - 1;
}

// The role a descriptor holds (0 for none, 2, 3 or 4 for the exclusive roles, anything else
// without effect).
int param_role(const param_desc& p);
// Gives a descriptor role t (kept in its setparam form).
void param_set_role(param_desc& p, int t);

// The descriptors of a new sequencer: names, outlets, bounds, defaults and inlets, from index
// 7 down to 0 (outlets are made right to left).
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
