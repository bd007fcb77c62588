// A room record and the duties the game step asks of the running room each
// frame: freeing the instances destroyed during the step and scrolling the
// legacy backgrounds. The record grows its layers, views and instance lists
// with the room model.
#pragma once
#include <cstdint>

class CRoom {
public:
    // Steps per second; the frame loop corrects values below 1 to 1 before
    // it uses them.
    int32_t speed = 30;

    // Unlinks and frees every instance marked destroyed. At room end the
    // rollback layer's deferred destroys due up to the current frame are
    // carried out as well; otherwise those up to the confirmed frame.
    void RemoveDestroyedInstances(bool atRoomEnd);
    // Advances each legacy background's offset by its speed.
    void ScrollBackgrounds();
};
