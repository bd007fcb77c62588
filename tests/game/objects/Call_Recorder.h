// A stand-in for named builtins while it lives: each call is recorded with
// its name and arguments instead of made (tests of what a draw event draws).
#pragma once
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "script/Builtin_Table.h"
#include "script/RValue.h"
#include "script/RefString.h"

namespace {

// The calls made to the builtins a recorder stands in for, in order, each
// as its name and its arguments (numbers as %.10g, texts as they are).
struct RecordedCall {
    std::string name;
    std::vector<std::string> args;
};
inline std::vector<RecordedCall>& Calls()
{
    static std::vector<RecordedCall> calls;
    return calls;
}
inline std::string Number(const RValue& v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", v.AsReal());
    return text;
}
inline void Record(RValue&, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    RecordedCall call{Builtin_CurrentName(), {}};
    for (int i = 0; i < argc; ++i) {
        const char* text = RValue_StringText(&args[i]);
        call.args.push_back(text ? text : Number(args[i]));
    }
    Calls().push_back(call);
}

// Puts the recorder in place of the named builtins while it lives.
class CallRecorder {
public:
    explicit CallRecorder(std::vector<const char*> names)
    {
        for (const char* name : names) {
            int id = -1;
            const char* found = nullptr;
            int argc = 0;
            BuiltinFunction original = nullptr;
            if (!Function_Find(name, &id)) continue;
            Function_Get(id, &found, &original, &argc);
            m_saved.emplace_back(name, original);
            Function_Replace(name, Record);
        }
        Calls().clear();
    }
    ~CallRecorder()
    {
        for (const auto& [name, original] : m_saved) Function_Replace(name, original);
    }
    CallRecorder(const CallRecorder&) = delete;
    CallRecorder& operator=(const CallRecorder&) = delete;

private:
    std::vector<std::pair<const char*, BuiltinFunction>> m_saved;
};

// "name(a,b,...)" of each recorded call, joined by blanks.
inline std::string Recorded()
{
    std::string out;
    for (const RecordedCall& call : Calls()) {
        out += (out.empty() ? "" : " ") + call.name + "(";
        for (size_t i = 0; i < call.args.size(); ++i) out += (i ? "," : "") + call.args[i];
        out += ")";
    }
    return out;
}

}  // namespace
