# The layers of src/, from the ground up: one entry per layer, naming its
# folders. A folder may include from and link with the folders of its own
# layer and of the layers below; never one above. Where a lower layer must
# reach something above it, the upper layer registers a hook at start-up.
#
# CMakeLists.txt builds the folders in this order and links each library to
# the libraries of its own layer and of the layer below (the linker repeats
# a layer whose libraries need each other); tools/check_layers.cmake (the
# ctest "layers") refuses an include that points up. A new subsystem takes
# its place here; a folder of src/ missing from the table fails the check.
#
# The game logic (game/) and the programs (tests, tools, benchmarks, fuzz
# targets) stand on top: they link runner_engine, which links the top layer.
set(RUNNER_LAYERS
  # SDL2, OpenGL and POSIX behind one thin interface.
  "platform"
  # Memory, consoles, errors, timing, threads and jobs, the profiler.
  "host"
  # Values, the collector, the code runner, the builtin and builtin-variable
  # tables, the byte buffer values are written to.
  "script"
  # The game file's loader and the extension packages are one layer: the
  # header pass reads the extension chunk and binding names extension
  # functions, and extensions call the game's scripts and read its file.
  "data extension"
  # The resources instances use: the graphics device, sprites and textures,
  # data structures and buffers, files, timelines and sequences, paths and
  # motion-planning grids, the input state the window writes, and the HTTP
  # client whose replies come back through the files' request list.
  "graphics sprite ds file http sequence path io"
  # Instances and rooms are one layer: an instance lives in a room and on
  # its layers, and a room creates, lists and changes its instances.
  "instance room"
  # The frame services that walk rooms and instances: drawing, audio,
  # particles, physics, general builtins and video, networking.
  "draw sound particle physics function net"
  # The process host and the frame loop, with what drives the loop from
  # outside: the remote debugger and the rollback session.
  "run debug rollback"
)

# The areas of the game (game/), from the ground up, one per entry. An area
# may include from its own folder and the areas below it, never one above;
# where a lower area must reach a higher one, the higher one registers a
# hook, or the code moves up. The same check (the ctest "layers") rules them.
set(GAME_LAYERS
  # What every area shares: macros and enums, the array library, font
  # settings and camera globals, the shared headers.
  "foundation"
  # The text renderer library.
  "lettering"
  # The session: receiving, sending, the dispatcher and its events.
  "session"
  # The account screens: login, registration, recovery, characters.
  "account"
  # The world: start-up, camera, entities, players, monsters, items.
  "world"
  # The HUD, its window framework and windows.
  "hud"
  # Texts over the world and the windows about other players.
  "social"
  # The map objects.
  "interactables"
  # The NPC windows.
  "npc"
)
