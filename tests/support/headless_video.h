// The SDL video driver the tests' windows and runs use: the offscreen driver
// (Mesa's llvmpipe through EGL) on Linux; on Windows the system's own driver,
// the only one there with an OpenGL context (under wine with Xvfb: llvmpipe
// too). Its message boxes are closed by support/message_box_closer.h.
#pragma once

#ifdef _WIN32
inline constexpr const char* kHeadlessVideoDriver = "windows";
#else
inline constexpr const char* kHeadlessVideoDriver = "offscreen";
#endif
