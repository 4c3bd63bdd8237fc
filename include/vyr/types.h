// The plain records and constants shared by the host and every module.
// All calls of the host interface are C functions; modules see only these records.
#ifndef VYR_TYPES_H
#define VYR_TYPES_H

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define VYR_EXPORT __attribute__((visibility("default")))
#define VYR_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))
#else
#define VYR_EXPORT
#define VYR_PRINTF(fmt, args)
#endif

// Integer atoms and integer method arguments are 64-bit.
typedef int64_t vyr_long;
// 0 for success; any other value is an error code of the call that returned it.
typedef long vyr_err;
#define VYR_ERR_NONE 0
#define VYR_ERR_GENERIC -1
#define VYR_ERR_INVALID_PTR -2
#define VYR_ERR_OUT_OF_MEM -3

typedef struct vyr_class vyr_class;               // opaque: made by class_new
typedef struct vyr_object_state vyr_object_state; // opaque: the host's per-object data

// The header of every object record. It comes first in the record; the host fills it.
typedef struct vyr_object {
    vyr_class* o_class;
    vyr_object_state* o_state;
} vyr_object;

// An interned name. Two symbols are the same name exactly when their pointers are equal.
// `s_thing` is the bound-object slot: the object registered under this name, or null.
typedef struct vyr_symbol {
    const char* s_name;
    vyr_object* s_thing;
} vyr_symbol;

// Atom types, and the argument forms of methods and constructors.
typedef enum vyr_atomtype {
    VYR_A_NOTHING = 0,  // no argument; ends an argument-type list
    VYR_A_LONG = 1,     // one integer
    VYR_A_FLOAT = 2,    // one float (passed as double)
    VYR_A_SYM = 3,      // one symbol
    VYR_A_OBJ = 4,      // an object reference (atoms only)
    VYR_A_DEFLONG = 5,  // optional integer, 0 when missing
    VYR_A_DEFSYM = 6,   // optional symbol, the empty symbol when missing
    VYR_A_DEFFLOAT = 7, // optional float, 0 when missing
    VYR_A_GIMME = 8,    // any list: handler(x, selector, argc, argv)
    VYR_A_CANT = 9,     // internal: only called directly, never by a typed message
    VYR_A_SEMI = 10,    // message separator inside message lists
    VYR_A_COMMA = 11
} vyr_atomtype;

typedef union vyr_word {
    vyr_long w_long;
    double w_float;
    vyr_symbol* w_sym;
    vyr_object* w_obj;
} vyr_word;

typedef struct vyr_atom {
    short a_type; // a vyr_atomtype
    vyr_word a_w;
} vyr_atom;

// A generic method pointer. The host calls typed methods through the signature that their
// argument form implies (see class_addmethod); internal (VYR_A_CANT) methods are cast by
// their callers to the signature documented for that message.
typedef void* (*vyr_method)(void* x);
// Casts any function to vyr_method (through a function type that -Wcast-function-type accepts).
#define VYR_METHOD(f) ((vyr_method)(void (*)(void))(f))

typedef struct vyr_rect {
    double x, y, width, height;
} vyr_rect;

typedef struct vyr_pt {
    double x, y;
} vyr_pt;

typedef struct vyr_rgba {
    double red, green, blue, alpha;
} vyr_rgba;

// Four-character type codes of files: VYR_FOURCC('M','i','d','i').
typedef uint32_t vyr_fourcc;
#define VYR_FOURCC(a, b, c, d)                                                                     \
    (((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d))
#define VYR_TYPE_MIDI VYR_FOURCC('M', 'i', 'd', 'i')
#define VYR_TYPE_TEXT VYR_FOURCC('T', 'E', 'X', 'T')
#define VYR_TYPE_BINARY VYR_FOURCC('v', 'y', 'r', 'b')

// Longest file name, terminator included, that the file calls and dialogs take.
#define VYR_MAX_FILENAME 256

#ifdef __cplusplus
}

// The other way: a method pointer as the signature its message documents (a handler fetched
// with object_method_direct_getmethod, or a class's handler), through the same plain
// function type.
template <typename F> inline F vyr_function(vyr_method m) {
    return reinterpret_cast<F>(reinterpret_cast<void (*)(void)>(m));
}
#endif

#endif
