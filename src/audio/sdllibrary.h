#pragma once
#include <SDL.h>

#include <string>

namespace quorvel {

// Every SDL function the audio layer calls.
#define QUORVEL_SDL_FUNCTIONS(X)                                                                  \
    X(SDL_SetHint)                                                                                \
    X(SDL_SetHintWithPriority)                                                                    \
    X(SDL_ResetHint)                                                                              \
    X(SDL_InitSubSystem)                                                                          \
    X(SDL_QuitSubSystem)                                                                          \
    X(SDL_GetError)                                                                               \
    X(SDL_GetCurrentAudioDriver)                                                                  \
    X(SDL_TLSCleanup)                                                                             \
    X(SDL_NewAudioStream)                                                                         \
    X(SDL_AudioStreamPut)                                                                         \
    X(SDL_AudioStreamFlush)                                                                       \
    X(SDL_AudioStreamAvailable)                                                                   \
    X(SDL_AudioStreamGet)                                                                         \
    X(SDL_FreeAudioStream)                                                                        \
    X(SDL_OpenAudioDevice)                                                                        \
    X(SDL_PauseAudioDevice)                                                                       \
    X(SDL_GetAudioDeviceStatus)                                                                   \
    X(SDL_LockAudioDevice)                                                                        \
    X(SDL_UnlockAudioDevice)                                                                      \
    X(SDL_CloseAudioDevice)                                                                       \
    X(SDL_AddEventWatch)                                                                          \
    X(SDL_DelEventWatch)

// SDL is loaded when the audio device is opened, on the opening thread, not when the program
// starts: it and the sound-server libraries it brings would be mapped before the window's first
// frame.
struct SdlLibrary {
#define QUORVEL_SDL_POINTER(name) decltype(&::name) name = nullptr;
    QUORVEL_SDL_FUNCTIONS(QUORVEL_SDL_POINTER)
#undef QUORVEL_SDL_POINTER
};

// Opens `file` (a library name as the dynamic loader takes it) for good; null, with the reason in
// `why`, when it cannot be.
void* openLibrary(const char* file, std::string& why);

// Looks `name` up in an opened library and the libraries it needs; a missing one is said in `why`
// (the first missing one, when several are).
void* lookUp(void* handle, const char* file, const char* name, std::string& why);
template <class Function> void lookUp(void* handle, const char* file, const char* name, Function& f, std::string& why)
{
    f = reinterpret_cast<Function>(lookUp(handle, file, name, why));
}

// Loads `file` (a library name as the dynamic loader takes it) and looks every function up in it
// and the libraries it needs. False, with the reason in `why`, when it or a function is missing.
bool loadSdlLibrary(const char* file, SdlLibrary& library, std::string& why);

// The installed SDL library, loaded once per process; null when it cannot be, with the reason
// in `why`.
const SdlLibrary* sdlLibrary(std::string* why = nullptr);

} // namespace quorvel
