// Games made by the data writer whose events are C++ handlers: each code
// name of the game is bound to a compiled entry that calls the handler
// registered under that name. The fixture starts the game, steps frames
// (the update phases and the room hand-over) and keeps a log that handlers
// append to.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "GameFile_Fixture.h"

class CInstance;
class VXObjectBase;

using EventHandler = std::function<void(VXObjectBase* self)>;

class RoomGameTest : public GameFileTest {
protected:
    void TearDown() override;

    // Sets the game's code names to the handlers' names (sorted), loads
    // and prepares it, and starts the game (first room, creation events).
    // False when the file is refused.
    bool Start(GameDataBuilder& game, std::map<std::string, EventHandler> handlers);
    // One game step: the update phases, then the pending room change.
    // False when the game ended.
    bool Frame();
    // The log's entries joined with spaces.
    std::string Joined() const;

    std::vector<std::string> log;

private:
    std::map<std::string, EventHandler> m_handlers;
    std::vector<std::string> m_names;
};

// The other instance of the event whose handler is running.
VXObjectBase* HandlerOther();
// A handler that appends text to the log of the running test.
EventHandler Note(std::vector<std::string>* log, std::string text);
// An event's compiled name: "dvl_Object_<object>_<type>_<subtype>".
std::string EventName(const std::string& object, int type, int subtype);

// Puts the frame's drawing settings (the target stack, surfaces, the
// application surface, the GUI size, the window colour and cursor sources)
// back as the start-up makes them, for tests that ran Draw_Frame.
void RoomGame_ResetDrawing();
