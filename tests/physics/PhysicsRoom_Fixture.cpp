/*
 * Builds game data in memory for physics tests, then reads back the instances and log text that
 * result. A test starts from Game, adds objects and a room filled through Place, and starts the
 * game. Objects use sprite 0, the one Game adds.
 */
#include "PhysicsRoom_Fixture.h"

#include "GameData_Sprites.h"
#include "host/Error.h"
#include "physics/Physics_Fixture.h"
#include "physics/Physics_Main.h"
#include "script/Builtin_Table.h"

void PhysicsRoomTest::SetUp()
{
    RoomGameTest::SetUp();
    int id;
    // Registers the physics functions only if an earlier test has not already done so.
    if (!Function_Find("physics_world_create", &id)) Function_Physics_Init();
}

void PhysicsRoomTest::TearDown()
{
    RoomGameTest::TearDown();
    PhysicsFixture_DeleteAll();
}

GameDataBuilder PhysicsRoomTest::Game()
{
    GameDataBuilder game;
    GameDataSprite sprite;
    sprite.name = "spr_body";
    sprite.width = 16;
    sprite.height = 16;
    game.sprites.push_back(sprite);
    return game;
}

GameDataObject PhysicsRoomTest::Object(const std::string& name, int32_t shape,
                                       std::vector<std::pair<float, float>> vertices, float density)
{
    GameDataObject object;
    object.name = name;
    object.sprite = 0;
    object.physics.enabled = true;
    object.physics.shape = shape;
    object.physics.vertices = std::move(vertices);
    object.physics.density = density;
    return object;
}

GameDataRoom PhysicsRoomTest::Room(const std::string& name, float scale)
{
    GameDataRoom room;
    room.name = name;
    room.speed = 60;
    room.physics = true;
    room.gravityX = 0;
    room.gravityY = 10;
    // At 0.1, an instance at x 100 lies at 10 metres.
    room.pixelsToMetres = scale;
    return room;
}

void PhysicsRoomTest::Place(GameDataRoom& room, const std::string& object, int32_t x, int32_t y)
{
    GameDataInstance instance;
    instance.object = object;
    instance.x = x;
    instance.y = y;
    // Appended last, so a caller can adjust scale or angle through instances.back().
    room.instances.push_back(instance);
}

std::vector<CInstance*> PhysicsRoomTest::Instances(int32_t objectIndex)
{
    std::vector<CInstance*> found;
    for (CInstance* i = Room_Current()->activeHead; i; i = i->next)
        if (i->objectIndex == objectIndex) found.push_back(i);
    return found;
}

bool PhysicsRoomTest::Raised(const std::string& text)
{
    const bool seen = Log().find(text) != std::string::npos;
    // Cleared even when the text is absent, so a second check sees only newer output.
    Log().clear();
    Error_ResetRun();
    Error_State() = ErrorState{};
    // Must follow the reset, which overwrites the whole state.
    Error_State().showDialogs = false;
    return seen;
}
