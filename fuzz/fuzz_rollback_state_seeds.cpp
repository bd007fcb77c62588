// Writes the seed corpus of fuzz_rollback_state: the encodings of the
// writer's byte tables (scalars, structs, shared and self-holding structs,
// arrays, instance references, a curve) and a record list of two
// instances.
//   fuzz_rollback_state_seeds <folder>
#include <cstdio>
#include <string>
#include <vector>

#include "instance/CInstance.h"
#include "rollback/Rollback_Serializer.h"
#include "script/IBuffer.h"
#include "script/Object_Table.h"
#include "script/RValue.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Struct.h"
#include "sequence/Sequence_Curves.h"
#include "sequence/Sequence_Tables.h"

namespace {

// Writes the bytes up to the buffer's position, not its whole capacity, to <folder>/seed<n>. The
// folder must already exist, since fopen creates none. A failed open or a short write returns
// false.
bool Save(const std::string& folder, int n, const IBuffer& buffer)
{
    const std::string path = folder + "/seed" + std::to_string(n);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(buffer.Data(), 1, size_t(buffer.Position()), f) == size_t(buffer.Position());
    std::fclose(f);
    return ok;
}

// Wraps an existing object by setting only the pointer and the kind. It creates nothing, so
// several values made this way can name the same object.
RValue Object(VXObjectBase* object)
{
    RValue v = RValue_Undefined();
    v.obj = object;
    v.kind = VALUE_OBJECT;
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_rollback_state_seeds <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    std::vector<RValue> values;
    RValue v = RValue_Undefined();
    v.InitReal(1.5);
    values.push_back(v);
    v = RValue_Undefined();
    v.kind = VALUE_INT32;
    v.v32 = 5;
    values.push_back(v);
    v = RValue_Undefined();
    RValue_SetString(&v, "abc");
    values.push_back(v);
    v = RValue_Undefined();
    v.kind = VALUE_REF;
    // The id is the one the first instance gets further down. No instance has been made yet when
    // this value is written.
    v.v64 = int64_t(kInstanceRefBits | 100001);
    values.push_back(v);
    v = RValue_Undefined();
    Struct_Create(&v);
    VXObjectBase* s = v.obj;
    RValue one = RValue_Undefined();
    one.InitReal(1);
    s->AddValue("a", &one, 0);
    RValue shared = RValue_Undefined();
    Struct_Create(&shared);
    s->AddValue("p", &shared, 0);
    // The same struct under a second name, so the writer meets one object twice within a value.
    s->AddValue("q", &shared, 0);
    RValue self = Object(s);
    // The struct now holds itself, a cycle that a plain recursive walk would never leave.
    s->AddValue("me", &self, 0);
    RValue list = RValue_Undefined();
    list.kind = VALUE_ARRAY;
    list.arr = RefDynamicArrayOfRValue::Create();
    RefArray_SetLength(list.arr, 2);
    s->AddValue("list", &list, 0);
    values.push_back(Object(s));
    // A curve with one channel of two points.
    CAnimCurve* curve = CAnimCurveManager::CreateCurve();
    curve->name = "curve";
    auto* channel = new CAnimCurveChannel;
    channel->name = "x";
    curve->channels.push_back(channel);
    channel->points = {new CCurvePoint, new CCurvePoint};
    values.push_back(Object(curve));

    int n = 0;
    bool ok = true;
    for (const RValue& value : values) {
        IBuffer buffer;
        // A serializer per value, so that nothing it keeps carries over from one seed to the next.
        RollbackSerializer serializer;
        serializer.WriteValue(&buffer, nullptr, &value);
        // Save stands left of && so that a failure does not skip the remaining seeds.
        ok = Save(folder, n++, buffer) && ok;
    }
    // A record list: the count, then two records.
    std::vector<CInstance*> instances = {new CInstance(1, 2, 100001, -1, false),
                                         new CInstance(3, 4, 100002, -1, false)};
    // Of the six values, index 4 is the struct and index 5, the last, is the curve. Pushing
    // another value after them would shift both.
    instances[0]->AddValue("s", &values[values.size() - 2], 0);
    instances[1]->AddValue("c", &values.back(), 0);
    RValue other = Object(instances[1]);
    instances[0]->AddValue("other", &other, 0);
    instances[1]->SetPathSpeed(2);
    IBuffer buffer;
    // Must equal the number of instances written by the loop below.
    const int32_t count = 2;
    buffer.WriteBytes(BUFFER_U8, &count, sizeof count);
    RollbackSerializer serializer(instances.data(), instances.size());
    for (CInstance* i : instances) serializer.WriteInstance(&buffer, i);
    ok = Save(folder, n++, buffer) && ok;
    // Comes only after the record list is written, since the instances were given two of these
    // values.
    for (RValue& value : values) RValue_ReleaseRefs(&value);
    AnimCurve_FreeAll();
    GCObjectTable_FreeAll();
    return ok ? 0 : 1;
}
