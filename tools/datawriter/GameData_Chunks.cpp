// The table of chunk writers: which chunks a game data file gets, in which
// order. The header comes first (the loader reads its format version before
// any chunk that depends on it); the scripts come before the function
// references (a function may be a script); the string chunk comes after
// every chunk that names a text.
#include "GameData_Chunks.h"

#include "GameData_Builder.h"

namespace {

bool HasRooms(const GameDataBuilder& game) { return !game.rooms.empty(); }
bool HasScripts(const GameDataBuilder& game) { return !game.scripts.empty(); }
bool HasGlobalScripts(const GameDataBuilder& game) { return !game.globalScripts.empty(); }
bool HasGameEndScripts(const GameDataBuilder& game) { return !game.gameEndScripts.empty(); }
bool HasObjects(const GameDataBuilder& game) { return !game.objects.empty(); }
bool HasPaths(const GameDataBuilder& game) { return !game.paths.empty(); }
bool HasTimelines(const GameDataBuilder& game) { return !game.timelines.empty(); }
bool HasCode(const GameDataBuilder& game) { return !game.codeNames.empty() || !game.bytecode.empty(); }
bool HasVariables(const GameDataBuilder& game)
{
    if (!game.globalVariables.empty() || !game.variables.empty()) return true;
    for (const GameDataBytecode& entry : game.bytecode)
        if (!entry.program.variables.empty()) return true;
    return false;
}
bool HasFunctions(const GameDataBuilder& game)
{
    if (!game.functions.empty()) return true;
    for (const GameDataBytecode& entry : game.bytecode)
        if (!entry.program.functions.empty()) return true;
    return false;
}
bool HasLanguages(const GameDataBuilder& game)
{
    return !game.languages.empty() || !game.languageEntries.empty();
}
bool HasExtensions(const GameDataBuilder& game) { return !game.extensions.empty(); }
bool HasSounds(const GameDataBuilder& game) { return !game.sounds.empty(); }
bool HasAudioGroups(const GameDataBuilder& game) { return !game.audioGroups.empty(); }
bool HasTags(const GameDataBuilder& game) { return !game.tagNames.empty() || !game.assetTags.empty(); }
bool HasPageEntries(const GameDataBuilder& game) { return !game.textures.entries.empty(); }
bool HasTextureGroups(const GameDataBuilder& game) { return !game.textures.groups.empty(); }
bool HasTexturePages(const GameDataBuilder& game) { return !game.textures.pages.empty(); }
bool HasEmbeddedImages(const GameDataBuilder& game) { return !game.textures.embedded.empty(); }
bool HasSprites(const GameDataBuilder& game) { return !game.sprites.empty(); }
bool HasTilesets(const GameDataBuilder& game) { return !game.tilesets.empty(); }
bool HasFonts(const GameDataBuilder& game) { return !game.fonts.empty(); }
bool HasOptions(const GameDataBuilder& game) { return game.options.has_value(); }
bool HasShaders(const GameDataBuilder& game) { return !game.shaders.empty(); }
bool HasEffects(const GameDataBuilder& game) { return !game.effects.empty(); }
bool HasParticleSystems(const GameDataBuilder& game) { return !game.particleSystems.empty(); }
bool HasSequences(const GameDataBuilder& game) { return !game.sequences.empty(); }
bool HasCurves(const GameDataBuilder& game) { return !game.curves.empty(); }
void ACRV_Write(const GameDataBuilder& game, DataOutput& out) { GameData_WriteCurves(game.curves, out); }
void SEQN_Write(const GameDataBuilder& game, DataOutput& out) { GameData_WriteSequences(game.sequences, out); }

constexpr ChunkWriter kChunkWriters[] = {
    {"GEN8", nullptr, GEN8_Write},
    {"OPTN", HasOptions, OPTN_Write},
    {"LANG", HasLanguages, LANG_Write},
    {"EXTN", HasExtensions, EXTN_Write},
    {"SOND", HasSounds, SOND_Write},
    {"AGRP", HasAudioGroups, AGRP_Write},
    {"PATH", HasPaths, PATH_Write},
    {"SCPT", HasScripts, SCPT_Write},
    {"GLOB", HasGlobalScripts, GLOB_Write},
    {"DVEN", HasGameEndScripts, DVEN_Write},
    {"SHDR", HasShaders, SHDR_Write},
    {"TMLN", HasTimelines, TMLN_Write},
    {"OBJT", HasObjects, OBJT_Write},
    {"ROOM", HasRooms, ROOM_Write},
    {"CODE", HasCode, CODE_Write},
    {"VARI", HasVariables, VARI_Write},
    {"FUNC", HasFunctions, FUNC_Write},
    {"TAGS", HasTags, TAGS_Write},
    // Entries and groups before the pages (the loader takes either order);
    // the embedded images name entries by their position.
    {"TPAG", HasPageEntries, TPAG_Write},
    {"TGIN", HasTextureGroups, TGIN_Write},
    {"TXTR", HasTexturePages, TXTR_Write},
    // Sprites name the entries TPAG placed.
    {"SPRT", HasSprites, SPRT_Write},
    // Tilesets name entries too; the room reader takes BGND before or after
    // ROOM.
    {"BGND", HasTilesets, BGND_Write},
    {"EMBI", HasEmbeddedImages, EMBI_Write},
    // After the entries, whose offsets the font records name.
    {"FONT", HasFonts, FONT_Write},
    {"FEDS", HasEffects, FEDS_Write},
    {"AUDO", HasSounds, AUDO_Write},
    // The systems name the emitter records by number.
    {"PSEM", HasParticleSystems, PSEM_Write},
    {"PSYS", HasParticleSystems, PSYS_Write},
    // Curve assets take the lowest curve slots, before the curves that
    // sequence tracks own.
    {"ACRV", HasCurves, ACRV_Write},
    // Event and moment scripts are found by name: after SCPT.
    {"SEQN", HasSequences, SEQN_Write},
    {"STRG", nullptr, STRG_Write},
};

}  // namespace

std::span<const ChunkWriter> GameData_ChunkWriters() { return kChunkWriters; }
