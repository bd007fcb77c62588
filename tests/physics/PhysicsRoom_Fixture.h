// Physics rooms made by the data writer: objects with physics shapes, rooms
// with a world, and helpers to read what the runner made of them.
#pragma once
#include <string>
#include <utility>
#include <vector>

#include "RoomGame_Fixture.h"
#include "instance/CInstance.h"
#include "physics/Physics_Object.h"
#include "physics/Physics_World.h"
#include "room/Room.h"
#include "room/Room_Table.h"

class PhysicsRoomTest : public RoomGameTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // A game with one sprite (index 0), for the objects to have one.
    static GameDataBuilder Game();
    static GameDataObject Object(const std::string& name, int32_t shape,
                                 std::vector<std::pair<float, float>> vertices, float density = 0.5f);
    static GameDataObject Box(const std::string& name, float size, float density = 0.5f)
    {
        return Object(name, 1, {{0, 0}, {size, 0}, {size, size}, {0, size}}, density);
    }
    static GameDataRoom Room(const std::string& name, float scale = 0.1f);
    static void Place(GameDataRoom& room, const std::string& object, int32_t x, int32_t y);

    static CPhysicsWorld* World() { return Room_Current() ? Room_Current()->physicsWorld : nullptr; }
    // The current room's active instances of the object, in list order.
    static std::vector<CInstance*> Instances(int32_t objectIndex);
    static b2Body* Body(CInstance* i) { return i && i->physicsObject ? i->physicsObject->body : nullptr; }

    // Whether the console shows the text since the last check; the error
    // state is put back so that the game goes on.
    static bool Raised(const std::string& text);
};
