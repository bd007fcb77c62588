// The fuzz target's code table and seed games (see Fuzz_GameData.h).
#include "Fuzz_GameData.h"

const std::vector<std::string>& FuzzGame_CodeNames()
{
    static const std::vector<std::string> names = {
        "dvl_Script_scr_add",             "dvl_GlobalScript_scr_add",
        "dvl_Script_scr_hello",           "dvl_Object_obj_player_Create_0",
        "dvl_Object_obj_player_Step_0",   "dvl_Object_obj_enemy_Create_0",
        "dvl_Script_game_end",            "dvl_Timeline_tl_walk_5",
    };
    return names;
}

namespace {

GameDataBuilder FullGame()
{
    GameDataBuilder game;
    game.codeNames = FuzzGame_CodeNames();
    game.scripts = {{"scr_add", "dvl_Script_scr_add"}, {"scr_hello", "dvl_Script_scr_hello"}};
    game.globalScripts = {"dvl_GlobalScript_scr_add"};
    game.gameEndScripts = {"dvl_Script_game_end"};
    game.objects.push_back({.name = "obj_actor"});
    game.objects.push_back({.name = "obj_player",
                            .parent = "obj_actor",
                            .events = {{0, 0, "dvl_Object_obj_player_Create_0"},
                                       {3, 0, "dvl_Object_obj_player_Step_0"}}});
    game.objects.push_back({.name = "obj_enemy",
                            .parent = "obj_actor",
                            .events = {{0, 0, "dvl_Object_obj_enemy_Create_0"}}});
    for (const char* name : {"room_a", "room_b"}) {
        GameDataRoom& room = game.rooms.emplace_back();
        room.name = name;
        room.instances = {{.x = 1, .y = 2, .object = "obj_player"},
                          {.x = 3, .y = 4, .object = "obj_enemy"}};
    }
    // Physics blocks with their vertices, and a room with a world.
    game.objects[1].physics = {.enabled = true, .shape = 2, .vertices = {{0, 0}, {8, 0}, {8, 8}}};
    game.objects[2].physics = {.enabled = true, .shape = 0, .density = 0, .vertices = {{4, 4}, {4, 0}}};
    game.rooms[1].physics = true;
    game.rooms[1].gravityY = 10;
    game.rooms[1].pixelsToMetres = 0.1f;
    // Creation code makes entries of the runtime code table, which a
    // release must empty.
    game.rooms[0].creationCode = "dvl_Script_scr_hello";
    game.rooms[0].instances[1].creationCode = "dvl_Object_obj_enemy_Create_0";
    // Paths: straight and closed, an empty slot, smooth at a precision past
    // the scripts' limit, a stored kind of 2 and a closed word of 7, and a
    // nameless path without points.
    game.paths.push_back(GameDataPath{"pth_square", 0, 1, 4, {{0, 0, 100}, {64, 0, 100}, {64, 64, 50}, {0, 64, 100}}});
    game.paths.push_back(std::nullopt);
    game.paths.push_back(GameDataPath{"pth_smooth", 1, 0, 12, {{0, 0, 100}, {300, 0, 100}, {300, 300, 0}}});
    game.paths.push_back(GameDataPath{"pth_odd", 2, 7, 0, {{5, 5, 100}}});
    game.paths.push_back(GameDataPath{"", 0, 0, 4, {}});
    // Timelines: moments with and without code, an empty slot, a timeline
    // without moments.
    game.timelines.push_back(GameDataTimeline{"tl_walk", {{5, "dvl_Timeline_tl_walk_5"}, {9, ""}}});
    game.timelines.push_back(std::nullopt);
    game.timelines.push_back(GameDataTimeline{"tl_empty", {}});
    // Particle systems: PSEM records (one without a name) and PSYS records
    // listing them, one system without emitters.
    GameDataParticleSystem& fountain = game.particleSystems.emplace_back();
    fountain.name = "ps_fountain";
    fountain.emitters.resize(2);
    fountain.emitters[0].name = "jet";
    fountain.emitters[0].mode = 1;
    fountain.emitters[0].number = 5;
    fountain.emitters[0].region[2] = 16;
    game.particleSystems.emplace_back().name = "ps_empty";
    game.functions = {"fuzz_builtin", "scr_add"};
    game.globalVariables = {"score"};
    game.variables = {"hp"};
    game.audioGroups = {"audiogroup_default", "audiogroup_music"};
    GameDataSound& tone = game.sounds.emplace_back();
    tone.name = "snd_tone";
    tone.bytes = GameData_SineWav(440, 0.01, 8000);
    GameDataSound& music = game.sounds.emplace_back();
    music.name = "snd_music";
    music.group = 1;
    music.bytes = {1, 2, 3, 4};
    // A shader of two GLSL stage blocks with every reflection table, one
    // that carries only an error text, and filter descriptions.
    GameDataShader& shader = game.shaders.emplace_back();
    shader.name = "sh_tint";
    shader.vertex.buffers = {{"Matrices", {{"dv_Matrices", "mat4", 5}, {"u_pairs", "vec2", 3}}}};
    shader.vertex.inputs = {{"POSITION", 0, "vec3"}, {"COLOR", 0, "vec4"}};
    shader.vertex.source = "void main() { gl_Position = vec4(POSITION0, 1.0); }\n";
    shader.pixel.buffers = {{"Tint", {{"u_tint", "vec4", 0}, {"u_on", "int", 0}}}};
    shader.pixel.samplers = {"dv_BaseTexture"};
    shader.pixel.source = "out vec4 colour;\nvoid main() { colour = u_tint; }\n";
    GameDataShader& failed = game.shaders.emplace_back();
    failed.name = "sh_failed";
    failed.errorStage = "pixel";
    failed.errorText = "error: nothing here";
    game.effects = {{"_filter_grey", R"({"name": "_filter_grey", "type": "filter", "parameters": [)"
                                     R"({"name": "g_Amount", "type": "float", "elements": 1, "default": 1},)"
                                     R"({"name": "g_Tex", "type": "sampler", "options": "repeat|filter"}]})"}};
    return game;
}

}  // namespace

// A sequence with a track of every kind (a group holding the clip mask,
// a link and the three tags, owned and embedded curves), message and
// moment keyframes and event scripts.
static GameDataSequence SeedSequence()
{
    GameDataSequence s;
    s.name = "seq_fuzz";
    s.loopmode = 1;
    s.length = 30;
    s.xorigin = 3, s.yorigin = -2;
    GameDataSeqCurve curve;
    curve.channels.push_back({"x", 1, 8, {{0, 0, {0, 0, 0, 0}}, {5, 1, {1, 2, 3, 4}}}});
    GameDataSeqChannel channel;
    channel.asset = 0;
    channel.sound = 0, channel.emitter = -1;
    channel.value = 1.5f;
    channel.curve = curve;
    channel.word = 1;
    channel.text = "text";
    channel.alignment = 0x0102;
    channel.font = 0;
    GameDataSeqKeyframe keyframe{0, 10, 0, 0, {channel}};
    GameDataSeqKeyframe stretched{12, 0, 1, 1, {channel}};
    GameDataSeqTrack group;
    group.model = "GroupTrack";
    group.tags = {{0, 2}, {1, -1}, {2, -1}};
    group.curves = {curve, std::nullopt};
    for (const char* model : {"GraphicTrack", "AudioTrack", "RealTrack", "ColourTrack", "BoolTrack", "StringTrack",
                              "SequenceTrack", "SpriteFramesTrack", "InstanceTrack", "TextTrack", "ParticleTrack"}) {
        GameDataSeqTrack t;
        t.model = model;
        t.name = model;
        t.interpolation = 1;
        t.keyframes = {keyframe, stretched};
        s.tracks.push_back(t);
    }
    GameDataSeqTrack clip, mask, subject;
    clip.model = "ClipMaskTrack", mask.model = "ClipMask_Mask", subject.model = "ClipMask_Subject";
    mask.tracks = {s.tracks[0]};
    clip.tracks = {mask, subject};
    group.tracks = {clip};
    s.tracks.push_back(group);
    GameDataSeqChannel message, moment;
    message.messages = {"hello", ""};
    moment.messages = {"scr_add"};
    s.messages = {{29.9999f, 0, 0, 0, {message}}};
    s.moments = {{1, 0, 0, 0, {moment}}, {2, 0, 0, 0, {moment, moment}}};
    s.events = {{0, "scr_add"}, {3, "scr_hello"}, {-1, "scr_add"}};
    return s;
}

std::vector<GameDataBuilder> FuzzGame_Seeds()
{
    std::vector<GameDataBuilder> seeds;
    seeds.push_back(FullGame());
    for (uint8_t formatVersion : {7, 8, 13}) {
        seeds.push_back(FullGame());
        seeds.back().header.formatVersion = formatVersion;
    }
    // A game naming a native library: the loader reads its extension chunk,
    // and the target must still open no library.
    seeds.push_back(FullGame());
    GameDataExtensionFile& library = seeds.back().extensions.emplace_back().files.emplace_back();
    library.fileName = "libfuzzext.so";
    library.functions = {{.name = "ext_add", .argumentTypes = {2, 2}}, {.name = "ext_text", .returnType = 1}};
    GameDataBuilder plain;
    plain.rooms.emplace_back().name = "room_start";
    seeds.push_back(plain);
    // Sequences: the chunk with an empty slot, and a sprite's own block.
    seeds.push_back(FullGame());
    seeds.back().sequences = {SeedSequence(), std::nullopt};
    // Curve assets ahead of them (three kinds of channel, one without
    // points), one named by a key.
    GameDataSeqCurve swing, bare;
    swing.name = "ac_fuzz";
    swing.channels.push_back({"x", 2, 4, {{0, 0, {0, 0, 0.2f, 1}}, {1, 1, {-0.2f, 0, 0, 0}}}});
    swing.channels.push_back({"y", 1, 8, {{0, 0, {0, 0, 0, 0}}, {0.5f, 3, {0, 0, 0, 0}}, {1, 0, {0, 0, 0, 0}}}});
    swing.channels.push_back({"", 0, 16, {}});
    seeds.back().curves = {swing, bare};
    seeds.back().sequences[0]->tracks[2].keyframes[0].channels[0].curveIndex = 0;
    // A room of record version 3 playing its sequence list: a valid index,
    // the same again, a negative one, an empty slot and one past the table.
    GameDataRoom& playing = seeds.back().rooms.emplace_back();
    playing.name = "room_sequences";
    playing.recordVersion = 3;
    playing.sequences = {0, 0, -1, 1, 7};
    // Texture pages of every stored form with trimmed entries, a group of
    // external pages and an embedded fallback image.
    seeds.push_back(FullGame());
    GameDataTextures& textures = seeds.back().textures;
    textures.groups.push_back(GameData_TextureGroup("Default", "", "", 0, {}, {0}));
    textures.groups.push_back(GameData_TextureGroup("atlas", "gfx", ".vxtex", 1));
    std::vector<GameDataImage> images;
    for (uint32_t i = 0; i < 3; ++i) {
        GameDataImage image{"image", 6 + i, 5, std::vector<uint8_t>(size_t(6 + i) * 5 * 4, 0)};
        for (size_t p = 4 * 7; p + 4 <= image.rgba.size(); p += 4 * 3) image.rgba[p + 3] = uint8_t(40 * i + 100);
        images.push_back(image);
    }
    const GameDataPageFormat formats[] = {GameDataPageFormat::PNG, GameDataPageFormat::QOIF,
                                          GameDataPageFormat::QOIFPacked, GameDataPageFormat::Raw};
    for (GameDataPageFormat format : formats) GameData_PackImages(textures, images, 32, format, true, 0);
    GameData_PackImages(textures, images, 32, GameDataPageFormat::QOIF, false, 1);
    // The external pages are not written next to the seed: the loader only
    // records them.
    for (GameDataTexturePage& page : textures.pages)
        if (!page.externalFile.empty()) page.externalFile.clear(), page.image.clear();
    textures.embedded.push_back({"fallbacktexture", 0});
    // Sprites of each kind over those pages: a precise bitmap sprite with
    // nine-slice settings, an old-form one, a vector and a skeleton sprite.
    GameDataBuilder& game = seeds.back();
    GameDataSprite bitmap = GameData_MakeSprite(textures, "spr_bitmap", {images[0], images[0]}, 2, 2, true, 32,
                                                GameDataPageFormat::PNG, 0);
    bitmap.nineSlice = GameDataNineSlice{1, 1, 1, 1, true, {0, 1, 2, 3, 4}};
    bitmap.sequence = SeedSequence();
    game.sprites.push_back(bitmap);
    bitmap.sequence.reset();
    bitmap.oldForm = true;
    bitmap.name = "spr_old";
    game.sprites.push_back(bitmap);
    GameDataSprite vector;
    vector.name = "spr_vector";
    vector.kind = 1;
    vector.frames = {0};
    GameDataVectorShape square;
    square.vertices = {0, 0, 8, 0, 8, 8, 0, 8};
    square.triangles = {0, 1, 2, 0, 2, 3};
    vector.payload = GameData_VectorPayload({square}, 8, 8);
    game.sprites.push_back(vector);
    // A skeleton of one bone showing one region of its single page.
    const std::string size = std::to_string(images[0].width) + "," + std::to_string(images[0].height);
    const std::string atlas = "page.png\nsize: " + size + "\nr\n  xy: 0,0\n  size: 1,1\n";
    const std::string json = R"({"bones": [{"name": "root"}], "slots": [{"name": "s", "bone": "root", "attachment": "r"}],
        "skins": [{"name": "default", "attachments": {"s": {"r": {}}}}],
        "animations": [{"name": "a", "bones": {"root": {"rotate": [{"time": 0}, {"time": 1, "angle": 90}]}}}]})";
    game.sprites.push_back(GameData_MakeSkeletonSprite(textures, "spr_skeleton", json, atlas, {images[0]}, 3));
    // Tilesets: one animated, one of the old layout; a room with views,
    // a stretched background and a tilemap layer drawn from the first.
    const GameDataImage tiles{"tiles", 8, 4, std::vector<uint8_t>(8 * 4 * 4, 255)};
    game.tilesets.push_back(
        GameData_MakeTileset(textures, "ts_fuzz", tiles, 4, 4, 1, {{1, {1, 0}}}, 100000, 32, GameDataPageFormat::PNG, 0));
    game.tilesets.push_back(game.tilesets[0]);
    game.tilesets.back().layoutVersion = 1;
    GameDataRoom& tiled = game.rooms[1];
    tiled.flags = 1;
    tiled.views = {{.enabled = true, .viewW = 32, .viewH = 32, .followObject = 1}};
    tiled.backgrounds = {{.visible = true, .index = 0, .stretch = true}};
    GameDataLayer& ground = tiled.layers.emplace_back();
    ground.name = "Ground";
    ground.id = 7;
    ground.kind = 4;
    ground.tileset = 0;
    ground.width = 2, ground.height = 2;
    ground.tileWords = {1, 0x10000001, 0x60000001, 5};
    // Fonts of both record layouts, with kerning and a page entry.
    for (uint8_t formatVersion : {16, 17}) {
        seeds.push_back(FullGame());
        seeds.back().header.formatVersion = formatVersion;
        GameData_PackImages(seeds.back().textures, {images[0]}, 32, GameDataPageFormat::PNG, false, -1);
        GameDataFont& font = seeds.back().fonts.emplace_back();
        font.name = "fnt_fuzz";
        font.faceName = "Fuzz Face";
        font.entry = 0;
        font.sdfSpread = 4;
        font.glyphs = {{'A', 0, 0, 3, 4, 4, 0, {}}, {'V', 3, 0, 3, 5, 4, 0, {{'A', -1}, {'V', 1}}},
                       {0x25AF, 0, 0, 2, 2, 3, 0, {}}};
    }
    return seeds;
}
