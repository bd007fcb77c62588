// libFuzzer target: any bytes as a game data file, through both passes, the
// code binding, the preparation (the global code runs) and the lookups.
// Whatever the bytes, the loader must refuse or accept them without reading
// or writing outside the image; ASan and UBSan abort on the first fault.
//
// Each input is copied into a block of exactly its size (so that a read one
// byte past the end is caught) and handed over as the code-link record's
// in-memory image, which the loader treats as the game file.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "Fuzz_GameData.h"
#include "data/Asset_Lookup.h"
#include "data/Code_Binding.h"
#include "data/Game_File.h"
#include "data/Script_Table.h"
#include "draw/Font.h"
#include "draw/Font_Table.h"
#include "particle/Particle_System.h"
#include "path/Path_Table.h"
#include "room/Camera.h"
#include "room/Run_Room.h"
#include "run/Asset_Builtins.h"
#include "run/Run_CommandLine.h"
#include "run/Run_Hooks.h"
#include "run/Run_Services.h"
#include "script/Builtin_Table.h"
#include "script/GC_Main.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/Script_Exception.h"
#include "script/Script_Static.h"
#include "sound/Audio_Sound.h"
#include "sound/Audio_Voice.h"
#include "sprite/Texture_Load.h"

namespace {

RValue& NoCode(VXObjectBase*, VXObjectBase*, RValue& result, int, RValue**) { return result; }

void FuzzBuiltin(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue*) { result.InitReal(0); }

struct CompiledTable {
    std::vector<SCompiledScript> entries;
    std::vector<SNameId> info;
};

CompiledTable& Table()
{
    static CompiledTable table;
    return table;
}

// Each input starts from a runner without a game, so that a block an input
// leaves behind is a leak (and libFuzzer's leak check stays on) and a
// finding replays alone: what the input's load made goes as the runner's
// shutdown lets go of a game, in its order (the devices and the window
// aside, which the target never makes), and every script object with it,
// the global object and the prototypes included.
void ReleaseGame()
{
    Run_FreeRooms();
    Audio_StopAll(true);
    // The sounds read from the file, which the audio system's shutdown
    // frees in the runner.
    Audio_FreeSounds();
    ScriptException_Reset();
    Script_ForgetStatics();
    Shutdown_ReleaseAssets();
    // What a load keeps for the next one (the page entries and groups, the
    // cameras of the rooms), which the runner drops only with the process.
    Texture_LoadForget();
    Camera_Manager().Clear();
    Shutdown_ReleaseScriptObjects();
    GCObjectTable_FreeAll();
    GC_Reset();
    ResetRun_Services();
    Code_SetNativeLink(SCodeLink{});
}

}  // namespace

// The runner's registrar registers every builtin group; the target needs
// the resource builtins and the one builtin its seeds name.
void RegisterFuzzBuiltins()
{
    int id;
    if (Function_Find("fuzz_builtin", &id)) return;
    Function_Add("fuzz_builtin", FuzzBuiltin, 0, 0);
    Function_Resource_Register();
}

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The loader's refusals go to the main console (standard output); one
    // per input would drown the fuzzer's own report on standard error.
    if (!std::freopen("/dev/null", "w", stdout)) return 1;
    // No input may open a native library (opening one runs its code): -ext
    // keeps every library closed, and so does the input's game file having
    // no folder to look in.
    ParseCommandLine("fuzz_data_load -ext");
    // The runner's hooks between the layers (the object and room chunk
    // readers among them), with the target's builtins.
    Run_InstallHooks();
    GameFile_SetBuiltinRegistrar(RegisterFuzzBuiltins);
    CompiledTable& t = Table();
    const std::vector<std::string>& names = FuzzGame_CodeNames();
    t.info.reserve(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        t.info.push_back(SNameId{names[i].c_str(), int32_t(100000 + i)});
        t.entries.push_back(SCompiledScript{names[i].c_str(), NoCode, &t.info.back()});
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 24) return 0;
    std::unique_ptr<uint8_t[]> image(new uint8_t[size ? size : 1]);
    if (size) std::memcpy(image.get(), data, size);

    SCodeLink link;
    link.image = image.get();
    link.imageSize = uint32_t(size);
    link.codeEntryCount = uint32_t(Table().entries.size());
    link.compiledScripts = Table().entries.data();
    Code_SetNativeLink(link);

    if (RunnerLoadGame("fuzz.win") && GetHeaderInformation(g_GameFile.image, g_GameFile.size) &&
        LoadGameData() && PrepareGame()) {
        int32_t kind = -1;
        Asset_FindByName("scr_add", &kind);
        Script_FindIndexByName("scr_hello");
        for (int32_t i = 0; i < Script_Count(); ++i) Asset_GetName(100000 + i, kAssetScript);
        Audio_FindSoundByName("snd_tone");
        // Systems from every asset the file holds (their templates name
        // records and types the file made); bursts the size
        // of the memory are a game's right but no finding.
        for (int32_t i = 0; i < ParticleAsset_Count(); ++i) {
            const CParticleSystemAsset* asset = ParticleAsset_Get(i);
            int64_t burst = 0;
            for (const int32_t n : asset->emitters)
                if (const CParticleEmitter* e = ParticleTemplate_Get(n)) burst += e->number < 0 ? 1 : e->number;
            if (burst > 10000) continue;
            ParticleSystem_Create(asset, -1, true, nullptr);
        }
        // Every path evaluated along its length and at its ends.
        for (int32_t i = 0; i < Path_Length(); ++i)
            if (const CPath* path = Path_Data(i)) {
                float x, y, speed;
                for (const float t : {-1.0f, 0.0f, 0.3f, 0.5f, 1.0f}) path->GetPosition(t, &x, &y, &speed);
                path->DrawVertexCount();
                Path_Find(Path_Name(i));
            }
        for (int32_t i = 0; i < Audio_SoundCount(); ++i)
            if (const cAudio_Sound* sound = Audio_GetSound(i); sound && sound->data)
                Audio_GetGroupAssets(sound->groupId);
    }
    for (int32_t i = 0; i < Font_SlotCount(); ++i)
        if (CFontDV* font = Font_Data(i)) {
            const uint32_t line[] = {'A', 'V', 'Q', 0};
            font->GetTextWidth(line, 0);
            if (const FontGlyph* v = font->GetGlyph('V')) font->FindKerning('A', v);
        }
    ReleaseGame();
    return 0;
}
