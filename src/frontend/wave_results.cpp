// The wave mode's results screen (see the header).
#include "frontend/wave_results.h"

#include <algorithm>

#include "frontend/boot.h"
#include "frontend/title.h"
#include "gfx/core/geometry.h"
#include "gfx/core/ordering_table.h"
#include "gfx/draw/draw_common.h"
#include "gfx/draw/scene_models.h"
#include "guest/data_image.h"
#include "guest/dispatch.h"
#include "guest/flags.h"
#include "guest/frame_words.h"
#include "guest/heap.h"
#include "guest/loader.h"
#include "guest/routines.h"
#include "guest/tasks.h"
#include "sound/music.h"
#include "state/game_flags.h"
#include "state/game_state.h"
#include "state/room_header.h"
#include "world/input_frame.h"
#include "world/pool_carving.h"
#include "world/screen_effects.h"

namespace {

// Passed to Game_Start by Result_End as the entry to continue with.
constexpr u32 kMenuEntry = 25;
constexpr u16 kLeaveButtons = 0x920;  // confirm, menu, pause
constexpr u16 kUp = 0x1000, kRight = 0x2000, kDown = 0x4000, kLeft = 0x8000, kCancel = 0x40;
constexpr i16 kLevelPitch = 100;
constexpr u32 kSceneEntry = 6;  // ScreenBuffer +0x88
constexpr u32 kLabelEntry = 7;  // ScreenBuffer +0x8C
constexpr u16 kLabelClut = 0x7C00;
constexpr u32 kLabelPage = 0xA5;
constexpr u32 kGrey = 0x808080;
// The result file loads where a room file does; its first model lies at its head.
constexpr GuestAddr kResultModel0 = kRoomHeader;
constexpr i32 kLabelX = 136, kLabelY = 64, kLabelStep = 24;
// Camera distance by rank, written into the game state by Result_Draw on each pass; rank 0 is seen
// from 7365 units and rank 4 from 3800.
constexpr u16 kRankDistance[kRanks] = {7365, 5890, 5890, 5315, 3800};
constexpr u32 kLightColour = 0x606060;

// Light colours by rank: r of lights 0 and 1, g of lights 0 and 1, b of light 0.
struct RankLight {
    i16 r0, r1, g0, g1, b0;
};
constexpr RankLight kRankLights[kRanks] = {
    {30000, 10000, 20000, 6000, 30000}, {30000, 1000, 30000, 0, 30000}, {15000, 1000, 15000, 0, 15000},
    {10000, 0, 11000, 0, 10000},        {10000, 0, 11000, 0, 10000},
};
constexpr i16 kLightDirs[3][3] = {{1000, -1000, -1000}, {-1000, -1000, -1000}, {0, -1000, 1000}};

ResultWork& R(GuestAddr w) noexcept { return ResultAt(w); }
bool Fading() noexcept { return Flag_Check(kFlagFadeRunning) != 0; }

// Grade 0..4 of a value against four falling bounds; `above` is the test.
template <typename T, typename F>
u8 GradeOf(T value, const T (&bounds)[4], F above) noexcept {
    // The first bound that passes decides, so the bounds must fall: a health of 65 fails 80 and
    // passes 60, which gives grade 1. A value that passes none gets the worst grade, 4.
    for (u8 g = 0; g < 4; ++g)
        if (above(value, bounds[g])) return g;
    return 4;
}

// One textured pass of a trophy model.
void TexturePass(GuestAddr model, i16 page, i16 clut, u8 mode, u32 colour = 0) noexcept {
    // Model_SetTexture takes a guest address, so the record is built in guest scratch memory,
    // which must stay held until the call returns.
    ScratchBlock t(sizeof(SceneTexture));
    SceneTexture& s = g_ref<SceneTexture>(t[0]);
    s.tpage = page;
    s.clut = clut;
    s.colour = colour;
    s.flags = mode;
    Model_SetTexture(model, t[0]);
}

}  // namespace

u32 ResultTask(u32) noexcept {
    // Clearing the work area sets step and sub to 0, so each start of the task begins with
    // Result_Init.
    g_fill(kResultWork, 0, sizeof(ResultWork));
    for (;;) {
        // The step is read afresh on each pass; a routine that changes it hands over to the next
        // routine after the sleep, not within the same pass.
        switch (R(kResultWork).step) {
            case 0: Result_Init(kResultWork); break;
            case 1: Result_Run(kResultWork); break;
            case 2: Result_End(kResultWork); break;
            default: Dispatch(kResultSteps, 3, R(kResultWork).step, kResultWork, "ResultTask"); break;
        }
        Task_Sleep(1);
    }
    return 0;
}

u32 Result_Grade(GuestAddr w) noexcept {
    const GameState& g = Gs();
    ResultWork& r = R(w);
    static constexpr u32 kHealth[4] = {80, 60, 40, 20}, kRatio[4] = {70, 60, 50, 40};
    // These bounds are tested with a strict comparison, so each is one below the value that earns
    // the grade: 12600 left on the timer gives grade 0, 12599 gives grade 1.
    static constexpr u32 kTime[4] = {12599, 10799, 7199, 1799}, kPoints[4] = {25799, 25299, 24899, 24499};
    auto at_least = [](u32 v, u32 b) { return v >= b; };
    auto above = [](u32 v, u32 b) { return v > b; };
    const u32 shots = static_cast<u32>(g.shots_fired);
    r.grade[0] = GradeOf(static_cast<u32>(static_cast<u16>(g.wave_result)), kHealth, at_least);
    r.grade[1] = GradeOf(static_cast<u32>(g.progress.timer_left), kTime, above);
    // No shots counts as the worst ratio and keeps the division from a zero divisor. The
    // percentage is cut, not rounded: 2 hits of 3 shots is 66, grade 1.
    r.grade[2] = shots == 0 ? 4 : GradeOf(static_cast<u32>(g.hits) * 100u / shots, kRatio, at_least);
    r.grade[3] = GradeOf(static_cast<u32>(g.progress.points), kPoints, above);
    u32 t = 0;
    for (u8 grade : r.grade) t += g_u8(kResultGradeValues + grade);
    // Grades are worth 5, 3, 2, 1 and 0 points, so t runs from 0 to 20. Rank 0 needs 16: three
    // best grades and one worst make 15 and give rank 1, while grades 0, 0, 1, 1 make 16.
    r.rank = t > 15 ? 0 : t > 10 ? 1 : t > 6 ? 2 : t >= 3 ? 3 : 4;
    return r.rank;
}

u32 Result_Init(u32 w) noexcept {
    ResultWork& r = R(w);
    g_fill(kResultFileWork, 0, kResultFileWorkBytes);
    Snd_FadeAll();
    Strm_Start(0);
    r.step = 1;
    Screen_LoadImage(0);
    Flag_Set(kFlagPlateDrawn, 1);
    GameState& g = Gs();
    g.plate_picture = kPictureBuffer;
    Shake_Set(-1, 0, 0);
    Room_Reset();
    // With target and view offset at 0, the translation worked out in Result_Draw comes to (0, 0,
    // camera distance), which places the trophy's origin at the projection centre.
    g.camera_target[0] = g.camera_target[1] = g.camera_target[2] = 0;
    g.view_offset[0] = g.view_offset[1] = 0;
    g.camera_distance = 4500;
    g.camera_angles[0] = 4048;
    g.camera_angles[1] = g.camera_angles[2] = 0;
    SetGeomScreen(320);
    {
        ScratchBlock a(8);
        // The camera matrix takes the negated pitch. Angles count 4096 to a turn, so -4048 is the
        // same as 48, a tilt of about 4 degrees.
        g_set_i16(a[0], -4048);
        g_set_i16(a[2], 0);
        g_set_i16(a[4], 0);
        RotMatrix(a[0], VSN_GS_ADDR(camera_matrix));
    }
    const u32 rank = Result_Grade(w);
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 3; ++k) r.lights[i][k] = kLightDirs[i][k];
    // The five colours set below leave the rest of the matrix at 0: light 1 has no blue, and light
    // 2 adds nothing although its direction is set.
    r.colours = GeomMatrix{};
    const RankLight& l = kRankLights[std::min(rank, kRanks - 1)];
    r.colours.m[0][0] = l.r0;
    r.colours.m[0][1] = l.r1;
    r.colours.m[1][0] = l.g0;
    r.colours.m[1][1] = l.g1;
    r.colours.m[2][0] = l.b0;
    // Labels are 16 bytes apart, the size of ResultLabel. Slots 0 to 3 follow the order of the
    // grades and slot 4 holds the rank.
    for (u32 i = 0; i < 4; ++i)
        Res_SetLabel(w + offsetof(ResultWork, label) + 16 * i, g_u32(kResultGradeFrames + 4 * r.grade[i]), 0);
    Res_SetLabel(w + offsetof(ResultWork, label) + 16 * 4, g_u32(kResultRankFrames + 4 * rank), 0);
    g_set_u32(kFrameDividerWord, 2);
    Fade_Set(0, 20, 1);
    return 0;
}

u32 Result_Run(u32 w) noexcept {
    ResultWork& r = R(w);
    SetBackColor(64, 64, 64);
    Result_Draw(w);
    // The labels stand one below the other at y 64, 88, 112, 136 and 160, in slot order.
    for (u32 i = 0; i < 5; ++i)
        Res_DrawLabel(kLabelX, kLabelY + kLabelStep * static_cast<i32>(i), w + offsetof(ResultWork, label) + 16 * i);
    switch (r.sub) {
        case 0:
            if (Fading()) break;
            r.timer = kResultWaitPasses;
            r.sub = 1;
            break;
        case 1:
            // Buttons are not looked at while the timer runs down from 210, so a press in that
            // time does not leave the screen.
            if (r.timer > 0) {
                --r.timer;
            } else if (g_u16(kPad1Pressed) & kLeaveButtons) {
                r.sub = 2;
                Fade_Set(1, 20, 1);
            }
            break;
        default:
            // Drawing goes on above while the fade started by the button press runs; when it ends,
            // the step moves to 2 and the next pass runs Result_End.
            if (Fading()) break;
            ++r.step;
            r.sub = 0;
            break;
    }
    return 0;
}

u32 Result_End(u32) noexcept {
    // Result_Draw moves the projection centre to x 250; this puts back the offset that Video_Start
    // sets.
    SetGeomOffset(160, 120);
    RoutineCall(rid::Game_Start, kMenuEntry);
    return 0;
}

void Result_Draw(GuestAddr w) noexcept {
    const ResultWork& r = R(w);
    GameState& g = Gs();
    // The angles: this pass turns by what the last pass's pads left.
    const GuestAddr pitch_at = kResultAngles, yaw_at = kResultAngles + 2;
    // 16 units a pass make a full turn in 256 passes. The mask also brings back a yaw that the
    // right button took below 0: -64 becomes 4048.
    g_set_i16(yaw_at, static_cast<i16>((g_i16(yaw_at) + 16) & 0xFFF));
    ScratchBlock mats(3 * sizeof(GeomMatrix) + 8);
    const GuestAddr model = mats[0], lights = mats[32], dirs = mats[64], back = mats[96];
    RotMatrix(kResultAngles, model);
    const u16 held = g_u16(kPadRecord1);
    // Together with the steady 16 of the next pass, holding right turns by -64 a pass and holding
    // left by +80.
    if (held & kRight) g_set_i16(yaw_at, static_cast<i16>(g_i16(yaw_at) - 80));
    if (held & kLeft) g_set_i16(yaw_at, static_cast<i16>(g_i16(yaw_at) + 64));
    i32 pitch = g_i16(pitch_at);
    if (held & kUp) pitch -= 64;
    if (held & kDown) pitch += 64;
    pitch &= 0xFFF;
    // Comes after up and down, so cancel overrides them and sets the pitch back to its starting
    // value of 100.
    if (g_u16(kPad1Held) & kCancel) pitch = kLevelPitch;
    g_set_i16(pitch_at, static_cast<i16>(pitch));

    SetGeomScreen(320);
    // The centre lies right of the middle so that the trophy stands beside the labels, which are
    // drawn from x 136.
    SetGeomOffset(250, 120);
    g.camera_distance = kRankDistance[std::min<u32>(r.rank, kRanks - 1)];
    const GuestAddr camera = VSN_GS_ADDR(camera_matrix);
    // Writing over an input is allowed here because MulMatrix0 reads both matrices before its
    // first store. It leaves the translation alone, so that is filled in below.
    MulMatrix0(camera, model, model);
    {
        ScratchBlock v(8 + 12);
        // The negated target turned by the camera matrix, plus the view offset and distance, is
        // the model's translation. The vector is at v[0] and its 32-bit result at v[8].
        for (u32 k = 0; k < 3; ++k) g_set_i16(v[2 * k], static_cast<i16>(-g.camera_target[k]));
        g_set_i16(v[6], 0);
        ApplyMatrix(camera, v[0], v[8]);
        GeomMatrix& m = g_ref<GeomMatrix>(model);
        m.t[0] = g_i32(v[8]) + g.view_offset[0];
        m.t[1] = g_i32(v[12]) + g.view_offset[1];
        m.t[2] = g_i32(v[16]) + g.camera_distance;
    }
    g_set_u32(back, kLightColour);
    gte_ldrgb(back);
    // Each light direction in the model's own frame is a row of D x M.
    GeomMatrix& d = g_ref<GeomMatrix>(dirs);
    d = GeomMatrix{};
    for (u32 i = 0; i < 3; ++i)
        for (u32 k = 0; k < 3; ++k) d.m[i][k] = r.lights[i][k];
    // M already holds camera and trophy rotation, so D x M lets the untransformed normals be lit
    // directly, and the lights stay fixed to the view while the trophy turns.
    MulMatrix0(dirs, model, lights);
    SetLightMatrix(lights);
    SetColorMatrix(w + offsetof(ResultWork, colours));
    SetRotMatrix(model);
    SetTransMatrix(model);
    // The model routines take no work address; they rely on the matrices, light and colour
    // registers loaded above, so this must come after them.
    Dispatch(kResultModels, kRanks, r.rank, 0, "Result_Draw");
    if (const GuestAddr entry = Draw_ScreenEntry(kSceneEntry)) {
        // The scene table of the current buffer is passed by its last slot and its first; slots
        // are 4 bytes each.
        const GuestAddr ot = SceneOt_Addr(g_u32(kBufferIndexWord));
        OtAddList(entry, ot + 4 * (kSceneOtSlots - 1), ot);
    }
}

u32 Result_Model0(u32) noexcept {
    // The model routines use fixed addresses inside the loaded result file, so they hold for that
    // file's layout alone.
    EnvMapDraw(kResultModel0);
    TexturePass(kResultModel0, 142, 0x7FC0, 3);
    TexturePass(kResultModel0, 158, static_cast<i16>(0x7F80), 2);
    return 0;
}

u32 Result_Model1(u32) noexcept {
    EnvMapDraw(0x5E3758);
    TexturePass(0x5E3758, 142, 0x7FC0, 3);
    TexturePass(0x5E3758, 156, 0x7F40, 2);
    // A second model of the same trophy, drawn with its texture alone and without the environment
    // map.
    Model_DrawTex(0x5E62F0, 149, 0x7EC0);
    return 0;
}

u32 Result_Model2(u32) noexcept {
    EnvMapDraw(0x5E6DE0);
    TexturePass(0x5E6DE0, 142, 0x7FC0, 3);
    Model_DrawTex(0x5E6DE0, 5, 0x7C0E);
    Model_DrawTex(0x5E9118, 134, 0x7E80);
    return 0;
}

u32 Result_Model3(u32) noexcept {
    EnvMapDraw(0x5E9988);
    TexturePass(0x5E9988, 154, 0x7F00, 2);
    Model_DrawTex(0x5EB948, 135, 0x7D80);
    return 0;
}

u32 Result_Model4(u32) noexcept {
    EnvMapDraw(0x5EBC58);
    // Unlike the other passes, which leave the colour at 0, this one uses mode 1 with a grey.
    TexturePass(0x5EBC58, 142, 0x7FC0, 1, kGrey);
    Model_DrawTex(0x5EBC58, 5, 0x7C0F);
    return 0;
}

void Res_SetLabel(GuestAddr label, GuestAddr frame, u32 palette) noexcept {
    ResultLabel& l = g_ref<ResultLabel>(label);
    l.flags = 1;
    l.first = frame;
    l.frame = frame;
    // The duration is byte 5 of an 8-byte frame record and is read only when the whole record lies
    // in guest memory; otherwise it is 0. The sum is 64-bit so that a high address cannot wrap
    // past the check.
    l.left = frame >= kGuestLow && u64{frame} + 8 <= kGuestEnd ? g_u8(frame + 5) : 0;
    l.palette = palette;
}

void Res_DrawLabel(i32 x, i32 y, GuestAddr label) noexcept {
    const ResultLabel& l = g_ref<ResultLabel>(label);
    Title_DrawFrame(x, y, kGrey, l.frame, Draw_ScreenEntry(kLabelEntry), static_cast<u16>(kLabelClut + l.palette),
                    kLabelPage);
}

VSN_IMAGE_TABLES(frontend_wave_results) {
    // Both frame tables are indexed from best to worst. The best entry's frame lies after the
    // others in the file, so the addresses do not rise in step with the index.
    b.words(kResultGradeFrames, {0x5EE938, 0x5EE918, 0x5EE920, 0x5EE928, 0x5EE930});
    b.words(kResultRankFrames, {0x5EE960, 0x5EE940, 0x5EE948, 0x5EE950, 0x5EE958});
    b.bytes(kResultGradeValues, {5, 3, 2, 1, 0});
    // The order must match the step numbers in ResultTask, as that of the models below must match
    // the ranks.
    b.ids(kResultSteps, {rid::Result_Init, rid::Result_Run, rid::Result_End});
    b.ids(kResultModels,
          {rid::Result_Model0, rid::Result_Model1, rid::Result_Model2, rid::Result_Model3, rid::Result_Model4});
    // Starting pitch, yaw and z; Result_Draw writes the turned pitch and yaw back here.
    b.halves(kResultAngles, {100, 0, 0});
}

VSN_ROUTINE_TABLE(frontend_wave_results, VSN_ROUTINE(ResultTask), VSN_ROUTINE(Result_Init), VSN_ROUTINE(Result_Run),
                  VSN_ROUTINE(Result_End), VSN_ROUTINE(Result_Model0), VSN_ROUTINE(Result_Model1),
                  VSN_ROUTINE(Result_Model2), VSN_ROUTINE(Result_Model3), VSN_ROUTINE(Result_Model4));
