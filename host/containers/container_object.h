// Containers are host objects, so that object_free frees them like any other object: a record
// with the object header first and the C++ state built in place after it. The class of each
// kind is made on first use and never registered (nobody creates containers by name).
#ifndef VYR_HOST_CONTAINERS_CONTAINER_OBJECT_H
#define VYR_HOST_CONTAINERS_CONTAINER_OBJECT_H

#include "core/state.h"

#include <vyr/object.h>

#include <new>
#include <utility>

namespace vyr::containers {

// The record of a container whose state is a State: header, then the state.
template <typename State> struct Record {
    vyr_object ob;
    alignas(State) unsigned char storage[sizeof(State)];

    State& state() { return *std::launder(reinterpret_cast<State*>(storage)); }
};

template <typename State> void destroy_record(void* x) {
    static_cast<Record<State>*>(x)->state().~State();
}

// Makes a container object of class `name` whose state is State; null without memory.
template <typename State> State* new_container(const char* name, vyr_object** object) {
    static vyr_class* cls =
        class_new(name, nullptr, VYR_METHOD(&destroy_record<State>),
                  static_cast<long>(sizeof(Record<State>)), nullptr, VYR_A_NOTHING);
    if (!cls) return nullptr;
    auto* r = static_cast<Record<State>*>(object_alloc(cls));
    if (!r) return nullptr;
    try {
        ::new (static_cast<void*>(r->storage)) State();
    } catch (const std::bad_alloc&) {
        // No state, so no destructor to run: the header and the block go as they came.
        object_release_header(&r->ob);
        sysmem_freeptr(r);
        return nullptr;
    }
    *object = &r->ob;
    return &r->state();
}

// The state of a container record made by new_container.
template <typename State> State& state_of(void* x) {
    return static_cast<Record<State>*>(x)->state();
}

} // namespace vyr::containers

#endif
