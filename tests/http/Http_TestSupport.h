// Test support for the HTTP client: the real map table and buffers, the
// builtins called by name, a frame pump that runs the reaper and the async
// hand-out the way the frame loop does, and the events it recorded.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "script/RValue.h"

struct HttpEvent {
    int32_t kind = 0;
    int32_t map = -1;
    std::map<std::string, std::string> entries;  // values as text
    std::map<std::string, std::string> headers;  // the "response_headers" map while the event ran
    std::string Get(const std::string& key) const
    {
        auto it = entries.find(key);
        return it == entries.end() ? "<none>" : it->second;
    }
    bool Final() const { return entries.count("http_status") && Get("status") != "1"; }
};

class HttpFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs frames (reap, hand-out) until `done` holds or 5 s pass; false on
    // time-out. Frames are a few milliseconds apart.
    bool Pump(const std::function<bool()>& done);
    // Pumps until n final events have arrived.
    bool PumpFinals(size_t n);
    // One frame.
    void Frame();
    std::vector<HttpEvent> Finals() const;

    static std::vector<HttpEvent>& Events();
    static std::string& Console();

    static RValue Call(const char* name, std::vector<RValue> args);
    static double CallReal(const char* name, std::vector<RValue> args);
    static RValue Str(const char* text);
    static RValue Str(const std::string& text) { return Str(text.c_str()); }
    static RValue Real(double d);
    static std::string TextOf(const RValue& v);
    // A ds_map of text entries.
    static int32_t HeaderMap(const std::vector<std::pair<std::string, std::string>>& entries);
    static std::map<std::string, std::string> MapEntries(int32_t map);

    std::string m_save;  // the save area, ending in '/'
};
