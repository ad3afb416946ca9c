// Error message boxes through SDL.
#include "platform/message_box.h"

#include <SDL.h>

#include <cstring>

namespace {
// The first name of a driver list ("offscreen,x11" asks for offscreen first).
bool FirstNameIs(const char* list, const char* name) noexcept {
    const size_t n = std::strlen(name);
    return SDL_strncasecmp(list, name, n) == 0 && (list[n] == '\0' || list[n] == ',');
}

// The video driver SDL runs or will pick first, or nullptr when not chosen.
const char* VideoDriverInUse() noexcept {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return SDL_GetCurrentVideoDriver();
    return SDL_GetHint(SDL_HINT_VIDEODRIVER);  // also reads SDL_VIDEODRIVER
}
}  // namespace

bool MessageBox_AllowedFor(const char* video_driver) noexcept {
    if (!video_driver) return true;
    return !FirstNameIs(video_driver, "offscreen") && !FirstNameIs(video_driver, "dummy");
}

// SDL_ShowSimpleMessageBox with the error icon and no parent window.
bool MessageBox_Error(const char* title, const char* text) noexcept {
    if (!MessageBox_AllowedFor(VideoDriverInUse())) return false;
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_ERROR, title, text, nullptr) == 0;
}
