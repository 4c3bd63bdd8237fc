// The sequencer's eight parameter descriptors: defaults, "setparam" and roles, muting.
#include "sequencer/params.h"

#include "sequencer/message_args.h"

#include <array>

namespace {

struct param_default {
    const char* name;
    int32_t lower, upper, default_value, span, unit;
};

constexpr std::array<param_default, EV_COUNT> defaults = {{
    {"Time", 0, 999999, 0, 1000, 200},
    {"Pitch", 0, 127, 60, 12, 4},
    {"Vel", 0, 127, 64, 12, 4},
    {"Dur", 1, 99999, 200, 800, 200},
    {"Chan", 1, 16, 1, 8, 1},
    {"Track", 1, 32, 1, 8, 1},
    {"X1", 0, 999, 0, 80, 20},
    {"X2", 0, 999, 0, 80, 20},
}};

// The size of the host's text buffer for "assist".
constexpr size_t assist_size = 500;

// Whom an exclusive role passes to when its holder takes another one: the preferred index if
// it holds no role, else the lowest index from 1 to 7 that holds none, else 1.
int free_holder(const sequencer* x, int preferred) {
    if (param_role(x->params[preferred]) == 0) return preferred;
    for (int k = 1; k < EV_COUNT; ++k)
        if (param_role(x->params[k]) == 0) return k;
    return 1;
}

void pass_role(sequencer* x, int32_t& holder, exclusive_role role, int preferred) {
    holder = free_holder(x, preferred);
    param_set_role(x->params[holder], static_cast<int>(role));
}

bool holds(const param_desc& p, exclusive_role role) {
    return param_role(p) == static_cast<int>(role);
}

// The role a "setparam" argument asks for, kept as a descriptor would hold it.
int8_t role_form_of_argument(int64_t argument) {
    const int r = static_cast<int16_t>(argument);
    return role_setparam_form(r == 0 ? 0 : r - 1);
}

// A saved parameter block is eight "setparam" lines for indices 0 to 7 in order. Replaying
// them one by one through the role step would not give every parameter back its role (the
// step moves roles between holders and takes role 3 away from its own holder), so when the
// last line of such a run arrives, each parameter gets exactly the role its line asked for and
// the holders follow the roles.
void track_parameter_run(sequencer* x, int i, int8_t role_form) {
    if (i == 0) x->param_run_next = 0;
    if (i != x->param_run_next) {
        x->param_run_next = -1;
        return;
    }
    x->param_run_roles[i] = role_form;
    x->param_run_next = static_cast<int8_t>(i + 1);
}

void settle_parameter_run(sequencer* x) {
    if (x->param_run_next != EV_COUNT) return;
    x->param_run_next = -1;
    int holder2 = -1, holder3 = -1, holder4 = -1;
    for (int k = 0; k < EV_COUNT; ++k) {
        x->params[k].role = x->param_run_roles[k];
        const param_desc& p = x->params[k];
        if (holds(p, exclusive_role::pitch) && holder2 < 0) holder2 = k;
        if (holds(p, exclusive_role::velocity) && holder3 < 0) holder3 = k;
        if (holds(p, exclusive_role::duration) && holder4 < 0) holder4 = k;
    }
    if (holder2 >= 0) x->role2_holder = holder2;
    if (holder4 >= 0) x->role4_holder = holder4;
    x->role3_holder = holder3;
}

void unmute_pair(sequencer* x, int32_t index, int32_t value) {
    critical_enter(x->lock);
    for (mute_entry** link = &x->mute_list; *link; link = &(*link)->next) {
        mute_entry* m = *link;
        if (m->index == index && m->value == value) {
            *link = m->next;
            sysmem_freeptr(m);
            break;
        }
    }
    critical_exit(x->lock);
}

} // namespace

int param_role(const param_desc& p) {
    return role_of_setparam_form(p.role);
}

void param_set_role(param_desc& p, int t) {
    p.role = role_setparam_form(t);
}

void params_init(sequencer* x) {
    for (int i = EV_COUNT - 1; i >= 0; --i) {
        const param_default& d = defaults[i];
        param_desc& p = x->params[i];
        p.name = gensym(d.name);
        p.outlet = intout(x);
        p.lower = d.lower;
        p.upper = d.upper;
        p.default_value = d.default_value;
        p.span = d.span;
        p.unit = d.unit;
        p.flag = 0;
        if (i > 0) intin(x, static_cast<short>(i));
    }
}

void params_apply_role(sequencer* x, int i, int t) {
    param_desc* p = x->params;
    if (t == param_role(p[i]) && i != x->role3_holder) return;
    param_set_role(p[i], t);
    switch (static_cast<exclusive_role>(t)) {
    case exclusive_role::pitch:
        if (i == x->role4_holder)
            pass_role(x, x->role4_holder, exclusive_role::duration, EV_DUR);
        else if (i == x->role3_holder)
            x->role3_holder = -1;
        param_set_role(p[x->role2_holder], 0);
        x->role2_holder = i;
        break;
    case exclusive_role::velocity:
        if (i == x->role3_holder) {
            // Giving role 3 to its holder again takes it away.
            x->role3_holder = -1;
            param_set_role(p[i], 0);
            break;
        }
        if (x->role3_holder >= 0) param_set_role(p[x->role3_holder], 0);
        x->role3_holder = i;
        if (i == x->role4_holder)
            pass_role(x, x->role4_holder, exclusive_role::duration, EV_DUR);
        else if (i == x->role2_holder)
            pass_role(x, x->role2_holder, exclusive_role::pitch, EV_PITCH);
        break;
    case exclusive_role::duration:
        if (i == x->role2_holder)
            pass_role(x, x->role2_holder, exclusive_role::pitch, EV_PITCH);
        else if (i == x->role3_holder)
            x->role3_holder = -1;
        param_set_role(p[x->role4_holder], 0);
        x->role4_holder = i;
        break;
    case exclusive_role::none:
    default:
        break; // no role, or one other than 2, 3 and 4: stored without effect
    }
}

bool event_is_muted(const sequencer* x, const seq_event* e) {
    for (const mute_entry* m = x->mute_list; m; m = m->next)
        if (m->index >= 0 && m->index < EV_COUNT && e->v[m->index] == m->value) return true;
    return false;
}

void mute_discard_all(sequencer* x) {
    mute_entry* m = x->mute_list;
    x->mute_list = nullptr;
    while (m) {
        mute_entry* next = m->next;
        sysmem_freeptr(m);
        m = next;
    }
}

void params_setparam(sequencer* x, vyr_symbol*, long argc, vyr_atom* argv) {
    bool ok = argc == 9 && argv[1].a_type == VYR_A_SYM;
    for (long k = 0; ok && k < argc; ++k)
        if (k != 1 && argv[k].a_type != VYR_A_LONG) ok = false;
    if (ok && (argv[0].a_w.w_long < 0 || argv[0].a_w.w_long >= EV_COUNT)) ok = false;
    if (!ok) {
        x->param_run_next = -1;
        object_error(x, "setparam: argument error");
        return;
    }
    const int i = static_cast<int>(argv[0].a_w.w_long);
    param_desc& p = x->params[i];
    p.name = argv[1].a_w.w_sym;

    // The argument is the role plus one (0 stays 0); the descriptor keeps it in that form.
    const int8_t role_form = role_form_of_argument(argv[2].a_w.w_long);
    track_parameter_run(x, i, role_form);
    param_desc asked{};
    asked.role = role_form;
    params_apply_role(x, i, param_role(asked));

    p.lower = static_cast<int32_t>(argv[3].a_w.w_long);
    p.upper = static_cast<int32_t>(argv[4].a_w.w_long);
    p.default_value = static_cast<int32_t>(argv[5].a_w.w_long);
    p.span = static_cast<int32_t>(argv[6].a_w.w_long);
    p.unit = static_cast<int32_t>(argv[7].a_w.w_long);
    if (p.unit == 0) p.unit = 1;
    p.flag = static_cast<uint8_t>(argv[8].a_w.w_long);

    if (i == EV_COUNT - 1) {
        bool role3_held = false;
        for (const param_desc& q : x->params)
            if (param_role(q) == 3) role3_held = true;
        if (!role3_held) x->role3_holder = -1;
        settle_parameter_run(x);
    }
}

void params_mute(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::array<int64_t, 3> a{};
    if (!read_int_args(x, s, argc, argv, a)) return;
    const auto index = static_cast<int32_t>(a[0]);
    const auto value = static_cast<int32_t>(a[1]);
    if (a[2] == 0) {
        unmute_pair(x, index, value);
        return;
    }
    auto* m = static_cast<mute_entry*>(sysmem_newptr(sizeof(mute_entry)));
    if (!m) {
        object_error(x, "mute: out of memory");
        return;
    }
    m->index = index; // an index outside 0 to 7 is kept but matches no event
    m->value = value;
    m->next = x->mute_list;
    x->mute_list = m;
}

void params_unmute(sequencer* x, vyr_symbol* s, long argc, vyr_atom* argv) {
    std::array<int64_t, 2> a{};
    if (!read_int_args(x, s, argc, argv, a)) return;
    unmute_pair(x, static_cast<int32_t>(a[0]), static_cast<int32_t>(a[1]));
}

void params_unmuteall(sequencer* x) {
    mute_discard_all(x);
}

void params_assist(sequencer* x, void*, long io, long index, char* text) {
    if (!text) return;
    if (index < 0 || index >= EV_COUNT) {
        text[0] = '\0';
        return;
    }
    const char* name = x->params[index].name ? x->params[index].name->s_name : "";
    if (io == 1 && index == 0)
        snprintf_zero(text, assist_size, "Control Messages, %s Parameter When Recording", name);
    else if (io == 1)
        snprintf_zero(text, assist_size, "%s Parameter When Recording", name);
    else
        snprintf_zero(text, assist_size, "%s Parameter Output", name);
}
