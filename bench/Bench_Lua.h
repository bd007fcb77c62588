// Runs a Lua 5.4 chunk that returns a number once per benchmark iteration,
// as the interpreter benchmarks' outside reference. Built only where the
// benchmark links Lua (BENCH_HAVE_LUA).
#pragma once

#ifdef BENCH_HAVE_LUA
#include <benchmark/benchmark.h>

#include <cstdint>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

// Loads `source` once, then calls it in every iteration; an answer other
// than `expected` marks the run as failed. `items` is counted per iteration.
inline void BenchLua_Run(benchmark::State& state, const char* source, double expected, int64_t items)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    if (luaL_loadstring(L, source) != LUA_OK) {
        state.SkipWithError("lua load");
        lua_close(L);
        return;
    }
    const int chunk = luaL_ref(L, LUA_REGISTRYINDEX);
    for (auto _ : state) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, chunk);
        lua_call(L, 0, 1);
        if (lua_tonumber(L, -1) != expected) state.SkipWithError("wrong sum");
        lua_pop(L, 1);
    }
    state.SetItemsProcessed(state.iterations() * items);
    lua_close(L);
}
#endif
