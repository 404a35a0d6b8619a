// zarv_station loaded at run time as a host loads it, for the suites that
// call its exports by name.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>

// The export `name` of the library at `handle` as a pointer of its declared
// type; a null one, and a test failure, when the library has none.
template <class Pointer>
Pointer resolve_export(void *handle, const char *name) {
    void *address = handle == nullptr ? nullptr : dlsym(handle, name);
    if (address == nullptr) {
        ADD_FAILURE() << "libzarv_station exports no " << name;
    }
    Pointer function;
    std::memcpy(&function, &address, sizeof function);
    return function;
}

// A member named as the export, resolved from the struct's `handle`.
#define ZARV_FUNCTION(name) \
    decltype(&::name) name = resolve_export<decltype(&::name)>(handle, #name)
