#include "audio/sdllibrary.h"

#include <dlfcn.h>

namespace quorvel {

void* openLibrary(const char* file, std::string& why)
{
    // Never closed: SDL's threads and the decoders' state live as long as the process.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : file;
    }
    return handle;
}

void* lookUp(void* handle, const char* file, const char* name, std::string& why)
{
    // A handle's lookup also searches the libraries it needs, where SDL's own functions lie.
    void* found = dlsym(handle, name);
    if (!found && why.empty())
        why = std::string(file) + " has no " + name;
    return found;
}

bool loadSdlLibrary(const char* file, SdlLibrary& library, std::string& why)
{
    library = {};
    why.clear();
    void* handle = openLibrary(file, why);
    if (!handle)
        return false;
#define QUORVEL_SDL_LOOKUP(name) lookUp(handle, file, #name, library.name, why);
    QUORVEL_SDL_FUNCTIONS(QUORVEL_SDL_LOOKUP)
#undef QUORVEL_SDL_LOOKUP
    return why.empty();
}

const SdlLibrary* sdlLibrary(std::string* why)
{
    struct Loaded {
        SdlLibrary library;
        std::string why;
        bool ok;
    };
    static const Loaded loaded = [] {
        Loaded l;
        l.ok = loadSdlLibrary(QUORVEL_SDL_LIBRARY, l.library, l.why);
        return l;
    }();
    if (why)
        *why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}

} // namespace quorvel
