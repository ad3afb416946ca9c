// The room background decoder built a second time with its scalar code
// alone, under its own names, so the tests can set it against the SSE2 build.
#define VSN_JPEG_NO_SIMD 1
#define Bg_DecodeJpeg ScalarBg_DecodeJpeg
#define Bg_DecodeJpegJmp ScalarBg_DecodeJpegJmp
#define BgJpeg_DecodePlanes ScalarBgJpeg_DecodePlanes
#define BgJpeg_ConvertPlanes ScalarBgJpeg_ConvertPlanes
#define BgJpeg_FreePlanes ScalarBgJpeg_FreePlanes
#include "gfx/draw/jpeg_background.cpp"
