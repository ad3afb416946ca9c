// The door scene: passing a door is a short task of its own. The screen
// fades out, the room's pools are emptied and a small stage of at most three
// objects (the scene player and the door kind's two models) is built in
// DoorWork before a fixed door camera, while the next room's tables, room
// file and music load in the background in three loading steps. The door
// kind's routine (door_kinds.h) animates the scene, the room name is drawn,
// the score box (door_score.h) counts the points of the room left, and once
// the routine sees the done bits at 17 the scene ends and hands back to the
// game task, which enters the new room.
//
// Every step that needs the loader waits for it (a sub-step returns and runs
// again next frame). Door kinds and lights come from room data: a kind past
// the table plays the wait-hidden door without a file, a light past the
// table is an all-zero light.
#pragma once
#include "guest/types.h"

// Task entry: DoorWork cleared, then every frame the step routine, the frame
// drawn and one frame's sleep.
u32 Door_Task(u32 unused = 0) noexcept;
// The door record being passed (the word at 0x7593B4).
u32 Door_Dest(u32 unused = 0) noexcept;
// The scene steps, each with DoorWork's address.
u32 Door_Init(u32 work) noexcept;
u32 Door_Run(u32 work) noexcept;
u32 Door_End(u32 work) noexcept;
// The loading steps.
u32 Door_AreaSwitch(u32 work) noexcept;
u32 Room_LoadTask(u32 work) noexcept;
u32 Door_Music(u32 work) noexcept;

// The name text of a room (area and room taken as signed bytes), 0 none.
GuestAddr Room_Name(i32 area, i32 room) noexcept;
// extra = (0, 0, distance), angles = the look from target toward eye.
void Camera_Aim(GuestAddr target, GuestAddr eye, GuestAddr angles, GuestAddr extra) noexcept;
// An empty room light list named by GameState +0xA3C.
void Lights_ListReset() noexcept;
// Scene object `slot` becomes the player, at (x, y, z), with the current
// player's model and animation set; the scene's arrays replace the room's.
void Door_SetupPlayer(GuestAddr work, u32 slot, i32 x, i32 y, i32 z) noexcept;
// Scene object slot + 1 becomes a door model at x with y angle `yaw`.
void Door_SetupModel(GuestAddr work, u32 slot, GuestAddr model, i32 x, i32 yaw) noexcept;
// The camera block from a door camera record; the scene player on its mark.
void Door_SetCamera(GuestAddr record) noexcept;
// The background colour and the door light from the door's light record.
void Door_SetLight(GuestAddr work) noexcept;
// The camera matrix of the camera block: RotMatrix of its angles negated.
void Door_CameraMatrix() noexcept;
// The routine id the scene runs for its door kind: the kind's own, or the
// wait-hidden door where the kind's data is absent.
u32 Door_KindRoutine(GuestAddr work) noexcept;
