#pragma once

// A shared library opened when it is first needed rather than at every start. A class lists the
// functions it uses in an X-macro, declares a member pointer for each with CORVALEN_RUNTIME_POINTERS
// and fills them with CORVALEN_RUNTIME_RESOLVE, which is true when none is missing.
namespace corvalen::RuntimeLibrary {

// The library's handle, kept until the process ends; null when it cannot be loaded.
void* load(const char* soname);
// The address of the symbol in the handle, or null.
void* symbol(void* handle, const char* name);

// The one instance of a library class, opened by its open() on first use; null when that failed.
// Safe from any thread.
template <typename Library>
const Library* instance()
{
    static const Library* const library = [] {
        static Library opened;
        return opened.open() ? &opened : nullptr;
    }();
    return library;
}

} // namespace corvalen::RuntimeLibrary

#define CORVALEN_RUNTIME_POINTER(name) decltype(&::name) name = nullptr;
#define CORVALEN_RUNTIME_POINTERS(list) list(CORVALEN_RUNTIME_POINTER)

#define CORVALEN_RUNTIME_RESOLVE_ONE(name)                                                                 \
    &&(this->name =                                                                                       \
           reinterpret_cast<decltype(this->name)>(::corvalen::RuntimeLibrary::symbol(handle, #name)))
#define CORVALEN_RUNTIME_RESOLVE(handle_, list)                                                            \
    ([&](void* handle) { return true list(CORVALEN_RUNTIME_RESOLVE_ONE); }(handle_))
