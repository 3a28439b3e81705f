#include "platform/sdllibrary.h"

#include <dlfcn.h>

namespace quorvel {

bool loadSdlLibrary(const char* file, SdlLibrary& library, std::string& why)
{
    // Never closed: SDL's threads and the decoders' state live as long as the process.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        why = error ? error : file;
        return false;
    }
    library = {};
    why.clear();
    // A handle's lookup also searches the libraries it needs, where SDL's own functions lie.
#define QUORVEL_SDL_LOOKUP(name)                                                                  \
    library.name = reinterpret_cast<decltype(library.name)>(dlsym(handle, #name));               \
    if (!library.name && why.empty())                                                             \
        why = std::string(file) + " has no " #name;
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
        l.ok = loadSdlLibrary(QUORVEL_SDL_MIXER_LIBRARY, l.library, l.why);
        return l;
    }();
    if (why)
        *why = loaded.why;
    return loaded.ok ? &loaded.library : nullptr;
}

} // namespace quorvel
