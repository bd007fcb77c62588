// The debugger's probe of the instance under the mouse: only the press edge
// of the first button probes, the first covering instance of the room's
// active list wins, and leaving instances are never chosen.
#include <gtest/gtest.h>

#include "Collision_World.h"
#include "debug/Debug_Link.h"
#include "instance/CInstance.h"
#include "io/IO_WindowInput.h"
#include "room/Room.h"
#include "run/Window.h"

namespace {

class DebugMouseProbeTest : public CollisionWorld {
protected:
    void SetUp() override
    {
        CollisionWorld::SetUp();
        m_window[0] = Window_State().width;
        m_window[1] = Window_State().height;
        // The window shows the room one to one.
        room->width = 200;
        room->height = 100;
        Window_State().width = 200;
        Window_State().height = 100;
        Press(false, 0, 0);
    }
    void TearDown() override
    {
        Press(false, 0, 0);
        Window_State().width = m_window[0];
        Window_State().height = m_window[1];
        CollisionWorld::TearDown();
    }
    int m_window[2] = {};
    void Press(bool down, int x, int y)
    {
        IO_Frame().mouseDown[0] = down ? 1 : 0;
        IO_Frame().windowMouseX = x;
        IO_Frame().windowMouseY = y;
        Debug_ProbeInstanceUnderMouse();
    }
};

TEST_F(DebugMouseProbeTest, ThePressEdgeFindsTheFirstCoveringInstance)
{
    const int32_t square = AddObject(AddSprite(0, 16, 16));
    CInstance* a = Add(10, 10, square);
    CInstance* b = Add(20, 20, square);
    // Both cover (22, 22): the one first in the active list wins.
    CInstance* first = room->activeHead;
    ASSERT_TRUE(first == a || first == b);
    CInstance* second = first == a ? b : a;
    Press(true, 22, 22);
    EXPECT_EQ(Debugger_InstanceUnderMouse(), first->id);

    // Held down over nothing: no new probe.
    Press(true, 150, 80);
    EXPECT_EQ(Debugger_InstanceUnderMouse(), first->id);
    // Released, then pressed over nothing: none.
    Press(false, 150, 80);
    EXPECT_EQ(Debugger_InstanceUnderMouse(), first->id);
    Press(true, 150, 80);
    EXPECT_EQ(Debugger_InstanceUnderMouse(), -1);

    // A leaving instance is passed over.
    first->instanceFlags |= INSTANCE_DESTROY_PENDING;
    Press(false, 22, 22);
    Press(true, 22, 22);
    EXPECT_EQ(Debugger_InstanceUnderMouse(), second->id);
    first->instanceFlags &= ~uint32_t(INSTANCE_DESTROY_PENDING);
}

}  // namespace
