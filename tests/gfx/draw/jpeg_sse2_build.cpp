// The room background decoder built a second time without its AVX2 kernels,
// under its own names, so the tests can set its SSE2 code against the
// scalar build wherever the processor has AVX2.
#define Bg_DecodeJpeg Sse2Bg_DecodeJpeg
#define Bg_DecodeJpegJmp Sse2Bg_DecodeJpegJmp
#define BgJpeg_DecodePlanes Sse2BgJpeg_DecodePlanes
#define BgJpeg_ConvertPlanes Sse2BgJpeg_ConvertPlanes
#define BgJpeg_FreePlanes Sse2BgJpeg_FreePlanes
#include "gfx/draw/jpeg_background.cpp"
