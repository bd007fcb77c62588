// JSON encoding and decoding of script values (Json.h). The only file of
// the engine that calls json-c or simdjson.
#include "file/Json.h"

#include <json-c/json.h>
#include <simdjson.h>

#include <algorithm>
#include <charconv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "ds/DS_List.h"
#include "ds/DS_Map.h"
#include "ds/DS_Secure.h"
#include "ds/DS_Table.h"
#include "ds/DS_Value.h"
#include "host/Error.h"
#include "script/Builtin_Args.h"
#include "script/Builtin_Table.h"
#include "script/GC_Barrier.h"
#include "script/Object_Family.h"
#include "script/RefArray.h"
#include "script/RefString.h"
#include "script/Script_Hooks.h"
#include "script/Script_Struct.h"
#include "script/Variable_Access.h"
#include "script/VXObjectBase.h"
#include "script/Variable_Names.h"

namespace {

bool g_specialTexts = true;

// Sizes a new struct's member map once for its members: the smallest
// capacity that takes them all without growing (an insert grows a map that
// already holds more than its threshold, 60% of the capacity). A struct
// from the pool may bring an empty map of its own, which is grown in place.
void SizeMemberMap(VXObjectBase* object, int32_t count)
{
    int32_t capacity = 8;
    while (int32_t(float(capacity) * 0.6f) < count - 1) capacity *= 2;
    if (!object->members) {
        object->members = new MemberMap(capacity);
        return;
    }
    if (object->members->used == 0 && object->members->capacity < capacity) object->members->Init(capacity);
}

// A new struct of JSON's class in out (which holds nothing), sized for its
// members.
VXObjectBase* NewJsonStruct(RValue* out, int64_t count)
{
    *out = RValue_Undefined();
    Struct_Create(out);
    JS_MakePlainObject(out);
    VXObjectBase* object = out->obj;
    VXObjectBase_SetClassNameOnce(object, "___struct___");
    if (count > 4) SizeMemberMap(object, int32_t(count));
    return object;
}

// Containers being written: one met again is a cycle and is written null.
// Main thread only, like the value printer.
std::vector<const void*>& Visiting()
{
    static std::vector<const void*> visiting;
    return visiting;
}

struct VisitGuard {
    explicit VisitGuard(const void* p) { Visiting().push_back(p); }
    ~VisitGuard() { Visiting().pop_back(); }
    VisitGuard(const VisitGuard&) = delete;
    VisitGuard& operator=(const VisitGuard&) = delete;
};

bool IsVisiting(const void* p)
{
    for (const void* v : Visiting())
        if (v == p) return true;
    return false;
}

json_object* FromValue(const RValue* v, int depth);

bool IsMethodValue(const RValue* v)
{
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->IsMethod();
}

// Members of an object in its own order, then those its prototypes add
// that it does not shadow. Unset cells, methods and the runtime's own
// marks are left out.
void AppendMembers(json_object* out, VXObjectBase* object, int depth)
{
    std::vector<int32_t> seen;
    for (VXObjectBase* o = object; o; o = o->prototype) {
        if (o->kind != OBJECT_KIND_STRUCT && o->kind != OBJECT_KIND_INSTANCE) break;
        auto add = [&](int32_t key, const RValue* value) {
            if (!value) return;
            if (value->Kind() == VALUE_UNSET || IsMethodValue(value)) return;
            for (int32_t id : seen)
                if (id == key) return;
            seen.push_back(key);
            const char* name = Variable_GetName(key);
            // Names no script can write ("@@...") are the runtime's own marks.
            if (!name || (name[0] == '@' && name[1] == '@')) return;
            // A native property is written as the value its getter gives
            // the object, as a member read of it would.
            if (Property_Is(value)) {
                RValue read = RValue_Undefined();
                Property_Get(value->obj, object, &read, kNoArrayIndex);
                json_object_object_add(out, name, FromValue(&read, depth + 1));
                RValue_ReleaseRefs(&read);
                return;
            }
            json_object_object_add(out, name, FromValue(value, depth + 1));
        };
        o->VisitLaidOutMembers(add);
        if (!o->members) continue;
        for (int32_t i = 0; i < o->members->capacity; ++i) {
            const auto& entry = o->members->entries[i];
            if (entry.hash != 0) add(entry.key, entry.value);
        }
        if (o == object && o->prototype == o) break;
    }
}

json_object* RealToJson(double d)
{
    if (std::isnan(d)) return json_object_new_string("@@nan$$");
    if (std::isinf(d)) return json_object_new_string(d > 0 ? "@@infinity$$" : "@@-infinity$$");
    return json_object_new_double(d);
}

json_object* Int64ToJson(int64_t i)
{
    if (i >= -2147483647 && i <= 2147483646) return json_object_new_int64(i);
    const double d = double(i);
    if (d >= -9223372036854775808.0 && d < 9223372036854775808.0 && int64_t(d) == i)
        return json_object_new_double(d);
    char text[40];
    std::snprintf(text, sizeof text, "@i64@%" PRIx64 "$i64$", uint64_t(i));
    return json_object_new_string(text);
}

json_object* FromMap(CDS_Map* map, int depth);

// A value stored in a map or list whose marks name a nested container.
json_object* FromNested(const RValue* v, int depth)
{
    const double real = v->val;
    if (!(real >= 0.0 && real < 2147483648.0)) return nullptr;
    const int32_t index = int32_t(real);
    if (v->kind & kDsMarkMap) {
        CDS_Map* map = DsMap_Table().Get(index);
        if (!map || IsVisiting(map)) return nullptr;
        VisitGuard guard(map);
        return FromMap(map, depth);
    }
    CDS_List* list = DsList_Table().Get(index);
    if (!list || IsVisiting(list)) return nullptr;
    VisitGuard guard(list);
    json_object* out = json_object_new_array_ext(list->Size());
    for (int32_t i = 0; i < list->Size(); ++i) json_object_array_add(out, FromValue(list->Get(i), depth + 1));
    return out;
}

json_object* FromValue(const RValue* v, int depth)
{
    if (depth >= kJsonMaxDepth) return nullptr;
    if (v->kind & kDsMarks) return FromNested(v, depth);
    switch (v->Kind()) {
    case VALUE_INT32:
    case VALUE_REF:
        return json_object_new_int(v->v32);
    case VALUE_REAL:
        return RealToJson(v->val);
    case VALUE_STRING: {
        const char* text = RValue_StringText(v);
        return json_object_new_string_len(text ? text : "", text ? int(RValue_StringLength(v)) : 0);
    }
    case VALUE_ARRAY: {
        RefDynamicArrayOfRValue* array = v->arr;
        if (!array || IsVisiting(array)) return nullptr;
        VisitGuard guard(array);
        json_object* out = json_object_new_array_ext(array->Length());
        for (int32_t i = 0; i < array->Length(); ++i)
            json_object_array_add(out, FromValue(array->ElementAt(i), depth + 1));
        return out;
    }
    case VALUE_PTR: {
        if (!v->ptr) return nullptr;
        char text[24];
        std::snprintf(text, sizeof text, "%p", v->ptr);
        return json_object_new_string(text);
    }
    case VALUE_OBJECT: {
        VXObjectBase* object = v->obj;
        if (!object || IsVisiting(object)) return nullptr;
        VisitGuard guard(object);
        json_object* out = json_object_new_object();
        AppendMembers(out, object, depth);
        return out;
    }
    case VALUE_INT64:
        return Int64ToJson(v->v64);
    case VALUE_BOOL:
        return json_object_new_boolean(v->val != 0.0);
    default:
        return nullptr;
    }
}

// Members in the map's iteration order; a name met again replaces the
// earlier member's value in the earlier member's place (json-c's add).
json_object* FromMap(CDS_Map* map, int depth)
{
    json_object* out = json_object_new_object();
    map->ForEach([&](const DsMapEntry& entry) {
        const RValue* key = &entry.key;
        json_object* value = FromValue(&entry.value, depth + 1);
        const char* text = key->Kind() == VALUE_STRING ? RValue_StringText(key) : nullptr;
        if (text) {
            json_object_object_add(out, text, value);
            return;
        }
        TextBuffer name;
        RValue_ToString(key, &name);
        json_object_object_add(out, name.Text(), value);
        TextBuffer_Free(&name);
    });
    return out;
}

void SetNullPointer(RValue* out)
{
    out->ptr = nullptr;
    out->flags = 0;
    out->kind = VALUE_PTR;
}

// Member names to variable ids, remembered by position in the object:
// messages repeat the same members in the same order (every entity of a
// list), so the name at a position is usually the one met there before and
// one comparison replaces the name lookup.
class MemberNames {
public:
    // key: the name's bytes; a name holding a NUL is known by its text up
    // to the NUL, as a C string gives it.
    int32_t IdOf(int32_t position, std::string_view key)
    {
        if (position < kPositions) {
            Cached& c = m_cache[position];
            if (c.id >= 0 && c.name == key) return c.id;
            c.name = key;
            c.id = Variable_AddName(c.name.c_str());
            return c.id;
        }
        return Variable_AddName(std::string(key).c_str());
    }

private:
    static constexpr int32_t kPositions = 32;
    struct Cached {
        std::string name;
        int32_t id = -1;
    };
    Cached m_cache[kPositions];
};

// Reads into out, which holds nothing. False when too deep.
bool ToValue(RValue* out, json_object* value, int depth, MemberNames& names)
{
    if (depth >= kJsonMaxDepth) {
        *out = RValue_Undefined();
        return false;
    }
    switch (json_object_get_type(value)) {
    case json_type_null:
        SetNullPointer(out);
        return true;
    case json_type_boolean:
        out->InitReal(json_object_get_boolean(value) ? 1.0 : 0.0);
        return true;
    case json_type_double:
        out->InitReal(json_object_get_double(value));
        return true;
    case json_type_int: {
        const int64_t i = json_object_get_int64(value);
        if (i > 2147483647 || i < -2147483647) {
            *out = RValue_Undefined();
            out->AssignInt64(i);
        } else {
            out->InitReal(double(i));
        }
        return true;
    }
    case json_type_string: {
        const char* text = json_object_get_string(value);
        if (Json_ReadSpecialText(text, out)) return true;
        *out = RValue_Undefined();
        RValue_SetString(out, text);
        return true;
    }
    case json_type_object: {
        VXObjectBase* object = NewJsonStruct(out, json_object_object_length(value));
        GCRootScope root(object);
        int32_t position = 0;
        json_object_object_foreach(value, key, member)
        {
            RValue item = RValue_Undefined();
            const bool ok = ToValue(&item, member, depth + 1, names);
            const int32_t id = names.IdOf(position++, std::string_view(key));
            if (RValue* slot = id < 0 ? nullptr : object->SlotAt(id)) {
                RValue_Assign(slot, &item);
                slot->flags = VALUE_FLAG_MEMBER;
            }
            RValue_ReleaseRefs(&item);
            if (!ok) return false;
        }
        return true;
    }
    case json_type_array: {
        *out = RValue_Undefined();
        RefDynamicArrayOfRValue* array = RValue_InitArray(out);
        const int32_t n = int32_t(json_object_array_length(value));
        if (n > 0 && !RefArray_SetLength(array, n)) return true;
        GCRootScope root(array);
        for (int32_t i = n - 1; i >= 0; --i) {
            RValue item = RValue_Undefined();
            const bool ok = ToValue(&item, json_object_array_get_idx(value, size_t(i)), depth + 1, names);
            RValue* slot = array->ElementAt(i);
            RValue_Assign(slot, &item);
            if (item.Kind() == VALUE_OBJECT || item.Kind() == VALUE_ARRAY)
                GC_WriteBarrierSlot(array, item.obj, slot);
            RValue_ReleaseRefs(&item);
            if (!ok) return false;
        }
        return true;
    }
    }
    *out = RValue_Undefined();
    return true;
}

// --- The fast reader: simdjson's document straight into script values.
//
// It takes only texts whose values it can give exactly as json-c's tree
// would; for anything else it declines and the caller reads the text with
// json-c. It declines texts simdjson refuses (json-c accepts more: trailing
// text, comments, NaN, single quotes, numbers beyond 64 bits, bytes that
// are not UTF-8, ...), a value of null at the top (json-c gives no tree),
// a byte-order mark, nesting near the depth limit, and objects that name a
// member twice (json-c keeps one member, so the struct is sized and ordered
// for fewer members).

enum class FastRead { Done, Decline };

// Below the depth at which json-c's tokener or the conversion stops, so
// that every text near the limit takes the reference path.
constexpr int kFastMaxDepth = kJsonMaxDepth - 8;

// Integers as json-c keeps them: beyond int64 a positive one saturates.
void FastInteger(RValue* out, int64_t i)
{
    if (i > 2147483647 || i < -2147483647) {
        *out = RValue_Undefined();
        out->AssignInt64(i);
    } else {
        out->InitReal(double(i));
    }
}

// Short texts met again within one JSON text share one string record,
// counted as a copy of the value would be: kinds, names and event types
// repeat in every entity of a message. A slot holds no count of its own:
// its record is held by the value this reading made it for, and nothing
// releases a value of the reading before the reading ends (a refused text
// is released after it, and the collector frees none of the new objects
// meanwhile), so the records stay valid for as long as the slots are used.
// The slots are the thread's and kept from reading to reading; a reading
// sees only those it filled itself (its own stamp).
class RepeatedTexts {
public:
    // Starts a reading: every slot is forgotten.
    void Begin()
    {
        if (++m_stamp == 0) {
            for (Slot& slot : m_slots) slot = {};
            m_stamp = 1;
        }
    }

    // A record holding the text (one count for the caller), or null when
    // none can be allocated.
    RefString* Record(const char* text, uint32_t length)
    {
        if (length > kLongest) return RefString_NewInline(text, length);
        uint32_t hash = 2166136261u ^ length;
        for (uint32_t i = 0; i < length; ++i) hash = (hash ^ uint8_t(text[i])) * 16777619u;
        Slot& slot = m_slots[(hash ^ (hash >> 15)) & (kSlots - 1)];
        // The hash and length kept in the slot spare a look at a record
        // that is likely long out of the cache.
        if (slot.stamp == m_stamp && slot.hash == hash && slot.length == length &&
            std::memcmp(slot.record->text, text, length) == 0) {
            slot.record->Inc();
            return slot.record;
        }
        RefString* record = RefString_NewInline(text, length);
        if (record) slot = {record, hash, length, m_stamp};
        return record;
    }

private:
    static constexpr uint32_t kLongest = 32;
    static constexpr uint32_t kSlots = 512;
    struct Slot {
        RefString* record = nullptr;
        uint32_t hash = 0;
        uint32_t length = 0;
        uint32_t stamp = 0;  // the reading that filled the slot; 0: none
    };
    Slot m_slots[kSlots];
    uint32_t m_stamp = 0;
};

// What one reading remembers from value to value.
struct FastContext {
    MemberNames names;
    RepeatedTexts& texts;
};

// A string as json-c hands it over: a C string, so it ends at its first
// NUL. The document's strings end with a NUL of their own. The record and
// its text are one block: one allocation per string (or none, for a short
// text met before), freed with the record.
void FastString(RValue* out, std::string_view text, RepeatedTexts& texts)
{
    if (Json_ReadSpecialText(text.data(), out)) return;
    const void* nul = std::memchr(text.data(), 0, text.size());
    const size_t length = nul ? size_t(static_cast<const char*>(nul) - text.data()) : text.size();
    out->str = texts.Record(text.data(), uint32_t(length));
    out->flags = 0;
    out->kind = VALUE_STRING;
}

// Reads a member's value with read(slot) straight into a new member of the
// object, which holds nothing yet: no copy, no count up and down. Decline
// when the object has the name already (it came before in the text) or the
// value declines.
template <class Read>
FastRead ReadMember(VXObjectBase* object, int32_t id, Read read)
{
    RValue* slot = id < 0 ? nullptr : object->AddNewSlot(id);
    if (!slot) return FastRead::Decline;
    const FastRead result = read(slot);
    slot->flags = VALUE_FLAG_MEMBER;
    if (slot->Kind() == VALUE_OBJECT || slot->Kind() == VALUE_ARRAY) GC_WriteBarrierSlot(object, slot->obj, slot);
    return result;
}

// Reads into out, which holds nothing. On Decline out holds a value the
// caller releases.
FastRead FastValue(RValue* out, simdjson::dom::element value, int depth, FastContext& context)
{
    using simdjson::dom::element_type;
    switch (value.type()) {
    case element_type::NULL_VALUE:
        SetNullPointer(out);
        return FastRead::Done;
    case element_type::BOOL:
        out->InitReal(bool(value.get_bool().value_unsafe()) ? 1.0 : 0.0);
        return FastRead::Done;
    case element_type::DOUBLE:
        out->InitReal(value.get_double().value_unsafe());
        return FastRead::Done;
    case element_type::INT64:
        FastInteger(out, value.get_int64().value_unsafe());
        return FastRead::Done;
    case element_type::UINT64:
        // Only values past INT64_MAX are kept unsigned; json-c saturates.
        FastInteger(out, INT64_MAX);
        return FastRead::Done;
    case element_type::STRING:
        FastString(out, value.get_string().value_unsafe(), context.texts);
        return FastRead::Done;
    case element_type::OBJECT: {
        *out = RValue_Undefined();
        if (depth + 1 >= kFastMaxDepth) return FastRead::Decline;
        const simdjson::dom::object fields = value.get_object().value_unsafe();
        const auto count = int32_t(fields.size());
        VXObjectBase* object = NewJsonStruct(out, count);
        GCRootScope root(object);
        int32_t position = 0;
        for (auto field = fields.begin(); field != fields.end(); ++field) {
            const int32_t id = context.names.IdOf(position++, field.key());
            const FastRead read = ReadMember(object, id, [&](RValue* slot) {
                return FastValue(slot, field.value(), depth + 1, context);
            });
            if (read == FastRead::Decline) return FastRead::Decline;
        }
        // Fewer members than fields: a name came twice.
        if (count > 0 && (!object->members || object->members->used != count)) return FastRead::Decline;
        return FastRead::Done;
    }
    case element_type::ARRAY: {
        *out = RValue_Undefined();
        if (depth + 1 >= kFastMaxDepth) return FastRead::Decline;
        const simdjson::dom::array elements = value.get_array().value_unsafe();
        RefDynamicArrayOfRValue* array = RValue_InitArray(out);
        const int32_t n = int32_t(elements.size());
        if (n > 0 && !RefArray_SetLength(array, n)) return FastRead::Decline;
        GCRootScope root(array);
        int32_t i = 0;
        for (simdjson::dom::element element : elements) {
            RValue* slot = array->ElementAt(i++);
            RValue_ReleaseRefs(slot);
            const FastRead read = FastValue(slot, element, depth + 1, context);
            if (slot->Kind() == VALUE_OBJECT || slot->Kind() == VALUE_ARRAY) GC_WriteBarrierSlot(array, slot->obj, slot);
            if (read == FastRead::Decline) return FastRead::Decline;
        }
        return FastRead::Done;
    }
    }
    *out = RValue_Undefined();
    return FastRead::Decline;
}

// Texts read once (beyond the kept size) whose value is an array or an
// object are read on demand: straight from simdjson's index of the text
// into values, with no document between. A document holds 8 to 16 bytes a
// value, as much as the values themselves, and both would be held at once
// at the end. A first walk (OnDemandCheck) reads the whole text as the
// document's parse would before any value is made, so that a text refused
// near its end builds nothing; the values a later decline leaves (a name
// met twice) are released by the caller.

// Whether a number's text has more than 19 significant digits before its
// exponent (leading zeros do not count).
bool ManyDigits(std::string_view token)
{
    int32_t digits = 0;
    bool leading = true;
    for (const char c : token) {
        if (c == 'e' || c == 'E') break;
        if (c < '0' || c > '9') continue;
        if (leading && c == '0') continue;
        leading = false;
        if (++digits > 19) return true;
    }
    return false;
}

// A number read by its own type's getter, into out unless it is null; false
// where the document's parse refuses the number (past the 64-bit integers,
// past the doubles). The general number read is not used: for a decimal of
// more than 19 digits it gives 0. The double getter checks the text's form,
// but its value is wrong for a decimal below 1 of more than 19 significant
// digits (0.92233720368547758080 reads 0): such a number is read again
// from its text, rounded to the nearest double as json-c's reading is, and
// one that rounds past the doubles (to infinity, or to 0 from a number that
// is not 0) is left to json-c's reading.
bool OnDemandNumber(simdjson::ondemand::value& value, RValue* out)
{
    using simdjson::ondemand::number_type;
    number_type type;
    if (value.get_number_type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
    case number_type::signed_integer: {
        int64_t n = 0;
        if (value.get_int64().get(n) != simdjson::SUCCESS) return false;
        if (out) FastInteger(out, n);
        return true;
    }
    case number_type::unsigned_integer: {
        uint64_t n = 0;
        if (value.get_uint64().get(n) != simdjson::SUCCESS) return false;
        // Only values past INT64_MAX are kept unsigned; json-c saturates.
        if (out) FastInteger(out, INT64_MAX);
        return true;
    }
    case number_type::floating_point_number: {
        const std::string_view token = value.raw_json_token();
        double d = 0;
        if (value.get_double().get(d) != simdjson::SUCCESS) return false;
        if (ManyDigits(token)) {
            const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), d);
            if (error != std::errc() || end == token.data()) return false;
        }
        if (out) out->InitReal(d);
        return true;
    }
    default: return false;
    }
}

FastRead OnDemandValue(RValue* out, simdjson::ondemand::value value, int depth, FastContext& context)
{
    using simdjson::ondemand::json_type;
    *out = RValue_Undefined();
    json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) return FastRead::Decline;
    switch (type) {
    case json_type::null: {
        bool null = false;
        if (value.is_null().get(null) != simdjson::SUCCESS || !null) return FastRead::Decline;
        SetNullPointer(out);
        return FastRead::Done;
    }
    case json_type::boolean: {
        bool b = false;
        if (value.get_bool().get(b) != simdjson::SUCCESS) return FastRead::Decline;
        out->InitReal(b ? 1.0 : 0.0);
        return FastRead::Done;
    }
    case json_type::number: return OnDemandNumber(value, out) ? FastRead::Done : FastRead::Decline;
    case json_type::string: {
        std::string_view text;
        if (value.get_string().get(text) != simdjson::SUCCESS) return FastRead::Decline;
        // The index's strings lie back to back with no NUL between: a text
        // that may be special is read from a copy of its own.
        if (!text.empty() && text[0] == '@') {
            const std::string copy(text);
            FastString(out, copy, context.texts);
        } else {
            FastString(out, text, context.texts);
        }
        return FastRead::Done;
    }
    case json_type::object: {
        if (depth + 1 >= kFastMaxDepth) return FastRead::Decline;
        size_t count = 0;
        simdjson::ondemand::object fields;
        if (value.count_fields().get(count) != simdjson::SUCCESS || value.get_object().get(fields) != simdjson::SUCCESS)
            return FastRead::Decline;
        VXObjectBase* object = NewJsonStruct(out, int64_t(count));
        GCRootScope root(object);
        int32_t position = 0;
        for (auto item : fields) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (std::move(item).get(field) != simdjson::SUCCESS || field.unescaped_key().get(key) != simdjson::SUCCESS)
                return FastRead::Decline;
            const int32_t id = context.names.IdOf(position++, key);
            const FastRead read = ReadMember(object, id, [&](RValue* slot) {
                return OnDemandValue(slot, field.value(), depth + 1, context);
            });
            if (read == FastRead::Decline) return FastRead::Decline;
        }
        return FastRead::Done;
    }
    case json_type::array: {
        if (depth + 1 >= kFastMaxDepth) return FastRead::Decline;
        size_t count = 0;
        simdjson::ondemand::array elements;
        if (value.count_elements().get(count) != simdjson::SUCCESS || count > size_t(INT32_MAX) ||
            value.get_array().get(elements) != simdjson::SUCCESS)
            return FastRead::Decline;
        RefDynamicArrayOfRValue* array = RValue_InitArray(out);
        const auto n = int32_t(count);
        if (n > 0 && !RefArray_SetLength(array, n)) return FastRead::Decline;
        GCRootScope root(array);
        int32_t i = 0;
        for (auto item : elements) {
            simdjson::ondemand::value element;
            if (i >= n || std::move(item).get(element) != simdjson::SUCCESS) return FastRead::Decline;
            RValue* slot = array->ElementAt(i++);
            RValue_ReleaseRefs(slot);
            const FastRead read = OnDemandValue(slot, element, depth + 1, context);
            if (slot->Kind() == VALUE_OBJECT || slot->Kind() == VALUE_ARRAY) GC_WriteBarrierSlot(array, slot->obj, slot);
            if (read == FastRead::Decline) return FastRead::Decline;
        }
        return i == n ? FastRead::Done : FastRead::Decline;
    }
    }
    return FastRead::Decline;
}

// Reads through a value as OnDemandValue does, making nothing: false where
// that walk would decline for the text's sake (a name met twice is found
// only by the walk itself). A text refused late then leaves no values
// behind for the collector.
bool OnDemandCheck(simdjson::ondemand::value value, int depth)
{
    using simdjson::ondemand::json_type;
    json_type type;
    if (value.type().get(type) != simdjson::SUCCESS) return false;
    switch (type) {
    case json_type::null: {
        bool null = false;
        return value.is_null().get(null) == simdjson::SUCCESS && null;
    }
    case json_type::boolean: {
        bool b = false;
        return value.get_bool().get(b) == simdjson::SUCCESS;
    }
    case json_type::number: return OnDemandNumber(value, nullptr);
    case json_type::string: {
        std::string_view text;
        return value.get_string().get(text) == simdjson::SUCCESS;
    }
    case json_type::object: {
        simdjson::ondemand::object fields;
        if (depth + 1 >= kFastMaxDepth || value.get_object().get(fields) != simdjson::SUCCESS) return false;
        for (auto item : fields) {
            simdjson::ondemand::field field;
            std::string_view key;
            if (std::move(item).get(field) != simdjson::SUCCESS || field.unescaped_key().get(key) != simdjson::SUCCESS ||
                !OnDemandCheck(field.value(), depth + 1))
                return false;
        }
        return true;
    }
    case json_type::array: {
        simdjson::ondemand::array elements;
        if (depth + 1 >= kFastMaxDepth || value.get_array().get(elements) != simdjson::SUCCESS) return false;
        for (auto item : elements) {
            simdjson::ondemand::value element;
            if (std::move(item).get(element) != simdjson::SUCCESS || !OnDemandCheck(element, depth + 1)) return false;
        }
        return true;
    }
    }
    return false;
}

// Whether the walk of the document's value has left its index at the end:
// only white space followed the value.
bool AtEnd(simdjson::ondemand::document& document)
{
    const char* rest = nullptr;
    return document.is_alive() && document.current_location().get(rest) == simdjson::OUT_OF_BOUNDS;
}

// The thread's readings share their repeated texts.
RepeatedTexts& ThreadTexts()
{
    thread_local RepeatedTexts texts;
    texts.Begin();
    return texts;
}

// out holds nothing on entry; Done: out holds the text's value.
FastRead OnDemandParse(RValue* out, const char* text, size_t length)
{
    const size_t capacity = length + simdjson::SIMDJSON_PADDING;
    std::unique_ptr<char[]> padded(new (std::nothrow) char[capacity]);
    if (!padded) return FastRead::Decline;
    std::memcpy(padded.get(), text, length);
    std::memset(padded.get() + length, 0, simdjson::SIMDJSON_PADDING);
    simdjson::ondemand::parser parser;
    simdjson::ondemand::document document;
    simdjson::ondemand::value root;
    if (parser.iterate(padded.get(), length, capacity).get(document) != simdjson::SUCCESS ||
        document.get_value().get(root) != simdjson::SUCCESS || !OnDemandCheck(root, 0) || !AtEnd(document))
        return FastRead::Decline;
    document.rewind();
    FastContext context{{}, ThreadTexts()};
    if (document.get_value().get(root) == simdjson::SUCCESS && OnDemandValue(out, root, 0, context) == FastRead::Done &&
        AtEnd(document))
        return FastRead::Done;
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    return FastRead::Decline;
}

// The thread's parser and padded copy of the text, kept between texts of
// up to 16 MiB so that a message a frame costs no allocation.
constexpr size_t kKeptTextBytes = size_t(16) << 20;
// Array and object texts longer than this are read on demand.
size_t g_onDemandBytes = kKeptTextBytes;

struct FastReader {
    simdjson::dom::parser parser;
    std::unique_ptr<char[]> padded;
    size_t paddedBytes = 0;
};

}  // namespace

void Json_SetOnDemandBytes(size_t bytes) { g_onDemandBytes = bytes; }

namespace {

// out holds nothing on entry; Done: out holds the text's value.
FastRead FastParse(RValue* out, const char* text)
{
    const size_t length = std::strlen(text);
    // A byte-order mark and white space simdjson does not skip are json-c's.
    if (length == 0 || static_cast<unsigned char>(text[0]) == 0xEF) return FastRead::Decline;
    if (length > g_onDemandBytes) {
        size_t first = 0;
        while (first < length && (text[first] == ' ' || text[first] == '\t' || text[first] == '\n' || text[first] == '\r'))
            ++first;
        if (first < length && (text[first] == '[' || text[first] == '{')) return OnDemandParse(out, text, length);
    }
    thread_local FastReader kept;
    std::unique_ptr<FastReader> once;
    FastReader* reader = &kept;
    if (length > kKeptTextBytes) {
        once = std::make_unique<FastReader>();
        reader = once.get();
    }
    const size_t needed = length + simdjson::SIMDJSON_PADDING;
    if (reader->paddedBytes < needed) {
        reader->padded.reset(new char[needed]);
        reader->paddedBytes = needed;
    }
    std::memcpy(reader->padded.get(), text, length);
    std::memset(reader->padded.get() + length, 0, simdjson::SIMDJSON_PADDING);
    // A text read once is read into a document of its own, which outlives
    // its parser.
    simdjson::dom::document document;
    simdjson::dom::element root;
    const auto* bytes = reinterpret_cast<const uint8_t*>(reader->padded.get());
    const simdjson::error_code error = once ? reader->parser.parse_into_document(document, bytes, length, false).get(root)
                                            : reader->parser.parse(bytes, length, false).get(root);
    if (error != simdjson::SUCCESS) return FastRead::Decline;
    if (root.type() == simdjson::dom::element_type::NULL_VALUE) return FastRead::Decline;
    // The document holds its strings apart from the text: the copy of a
    // text read once and its parser's index of the text (4 bytes a value)
    // go before the values are built, so that neither is held with them.
    once.reset();
    FastContext context{{}, ThreadTexts()};
    if (FastValue(out, root, 0, context) == FastRead::Done) return FastRead::Done;
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    return FastRead::Decline;
}

// --- The map family: JSON into ds_map and ds_list trees. The tokener's
// depth limit bounds the recursion. Callers hold DsMutex.

int32_t MapFromJson(json_object* object);
int32_t ListFromJson(json_object* array);

// The scalar rules of map members and list elements (a null member is a
// null pointer here; list elements turn it into undefined).
void ScalarFromJson(RValue* out, json_object* value)
{
    *out = RValue_Undefined();
    switch (json_object_get_type(value)) {
    case json_type_boolean:
        out->InitReal(json_object_get_boolean(value) ? 1.0 : 0.0);
        return;
    case json_type_double:
        out->InitReal(json_object_get_double(value));
        return;
    case json_type_int: {
        int64_t i = json_object_get_int64(value);
        if (i > 2147483647) i = 2147483647;
        if (i < -2147483647 - 1) i = -2147483647 - 1;
        out->InitReal(double(i));
        return;
    }
    case json_type_string: {
        const char* text = json_object_get_string(value);
        if (!Json_ReadSpecialText(text, out)) RValue_InitString(out, text);
        return;
    }
    default:
        SetNullPointer(out);
        return;
    }
}

// A stored value for a member or element: nested containers are made and
// marked; the caller releases it (and destroys what it names when the
// store did not take it).
void StoredFromJson(RValue* out, json_object* value, bool inList)
{
    const json_type type = json_object_get_type(value);
    if (type == json_type_object || type == json_type_array) {
        const int32_t index = type == json_type_object ? MapFromJson(value) : ListFromJson(value);
        *out = RValue_Undefined();
        out->InitReal(double(index));
        out->kind = VALUE_REAL | (type == json_type_object ? kDsMarkMap : kDsMarkList);
        return;
    }
    if (inList && type == json_type_null) {
        *out = RValue_Undefined();
        return;
    }
    ScalarFromJson(out, value);
}

void FillMap(CDS_Map* map, json_object* object)
{
    json_object_object_foreach(object, name, member)
    {
        RValue key = RValue_Undefined();
        RValue_InitString(&key, name);
        RValue value;
        StoredFromJson(&value, member, false);
        if (!map->Add(&key, &value)) DsNested_Destroy(&value);
        RValue_ReleaseRefs(&key);
        RValue_ReleaseRefs(&value);
    }
}

// The container is filled before it takes its index, so nested ones come
// first.
int32_t MapFromJson(json_object* object)
{
    auto* map = new CDS_Map();
    FillMap(map, object);
    return DsMap_Table().Add(map);
}

int32_t ListFromJson(json_object* array)
{
    auto* list = new CDS_List();
    const size_t n = json_object_array_length(array);
    for (size_t i = 0; i < n; ++i) {
        RValue value;
        StoredFromJson(&value, json_object_array_get_idx(array, i), true);
        list->Add(&value);
        RValue_ReleaseRefs(&value);
    }
    return DsList_Table().Add(list);
}

}  // namespace

void Json_SetSpecialTexts(bool on) { g_specialTexts = on; }
bool Json_SpecialTexts() { return g_specialTexts; }

bool Json_ReadSpecialText(const char* text, RValue* out)
{
    if (!g_specialTexts || !text || text[0] != '@') return false;
    if (std::strncmp(text, "@i64@", 5) == 0) {
        const size_t length = std::strlen(text);
        if (length <= 10 || std::strcmp(text + length - 5, "$i64$") != 0) return false;
        // The length and the end mark make it an int64; digits that do
        // not read leave it 0.
        unsigned long long bits = 0;
        if (std::sscanf(text, "@i64@%llx", &bits) != 1) bits = 0;
        *out = RValue_Undefined();
        out->AssignInt64(int64_t(bits));
        return true;
    }
    double d;
    if (!std::strcmp(text, "@@nan$$")) d = std::nan("");
    else if (!std::strcmp(text, "@@infinity$$")) d = INFINITY;
    else if (!std::strcmp(text, "@@-infinity$$")) d = -INFINITY;
    else return false;
    out->InitReal(d);
    return true;
}

namespace {

// Parses text (depth 128); with whole, only white space may follow the
// value. Null when it does not parse.
json_object* Parse(const char* text, bool whole)
{
    if (!text) return nullptr;
    json_tokener* tok = json_tokener_new_ex(kJsonMaxDepth);
    if (!tok) return nullptr;
    // -1: the text's own length, so that a bare number at the end of the
    // text completes instead of waiting for more input.
    json_object* value = json_tokener_parse_ex(tok, text, -1);
    bool ok = json_tokener_get_error(tok) == json_tokener_success;
    if (whole) {
        // With a length of -1 the tokener reads the terminating NUL as input,
        // and after some texts (a number ended by it) reports the parse end
        // past it.
        const size_t length = std::strlen(text);
        const size_t end = std::min<size_t>(json_tokener_get_parse_end(tok), length);
        for (const char* rest = text + end; ok && *rest; ++rest)
            ok = *rest == ' ' || (*rest >= '\t' && *rest <= '\r');
    }
    if (!ok && value) {
        json_object_put(value);
        value = nullptr;
    }
    json_tokener_free(tok);
    return value;
}

}  // namespace

json_object* Json_Parse(const char* text) { return Parse(text, false); }

json_object* Json_ParseWhole(const char* text) { return Parse(text, true); }

std::string Json_ToText(json_object* value, JsonForm form)
{
    if (!value) return "null";
    size_t length = 0;
    const char* text = json_object_to_json_string_length(value, int(form), &length);
    return std::string(text ? text : "null", text ? length : 4);
}

json_object* Json_FromValue(const RValue* value)
{
    if (!value) return nullptr;
    DsMutexGuard lock;  // marked values reach into the map and list tables
    return FromValue(value, 0);
}

bool Value_FromJson(RValue* out, json_object* value)
{
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    if (!value) {
        SetNullPointer(out);
        return true;
    }
    MemberNames names;
    if (ToValue(out, value, 0, names)) return true;
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    return false;
}

bool Json_ParseToValue(RValue* out, const char* text)
{
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    if (!text) return true;
    if (FastParse(out, text) == FastRead::Done) return true;
    return Json_ParseToValueReference(out, text);
}

bool Json_ParseToValueReference(RValue* out, const char* text)
{
    RValue_ReleaseRefs(out);
    *out = RValue_Undefined();
    if (!text) return true;
    json_object* value = Json_Parse(text);
    if (!value) return false;
    const bool ok = Value_FromJson(out, value);
    json_object_put(value);
    return ok;
}

bool DsMap_ToJsonString(int32_t map, std::string* text)
{
    DsMutexGuard lock;
    CDS_Map* found = DsMap_Table().Get(map);
    if (!found) return false;
    json_object* object = FromMap(found, 0);
    *text = Json_ToText(object, JSON_SPACED);
    json_object_put(object);
    return true;
}

int32_t DsMap_FromJsonString(const char* text, int32_t map)
{
    json_object* object = Json_Parse(text);
    if (!object) return -1;
    int32_t result = -1;
    if (json_object_get_type(object) == json_type_object) {
        DsMutexGuard lock;
        if (map < 0) {
            result = MapFromJson(object);
        } else if (CDS_Map* found = DsMap_Table().Get(map)) {
            FillMap(found, object);
        }
    }
    json_object_put(object);
    return result;
}

void Json_InstallSecureMaps()
{
    DsSecureJson json;
    json.mapToJson = DsMap_ToJsonString;
    json.mapFromJson = [](const char* text) { return DsMap_FromJsonString(text, -1); };
    DsSecure_SetJson(json);
}

namespace {

void F_JsonEncode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    RValue_SetString(&result, "");
    if (argc < 1) return;
    const bool pretty = argc > 1 && args[1].AsBool();
    const double real = args[0].AsReal();
    if (!(real >= 0.0 && real < 2147483648.0)) return;
    DsMutexGuard lock;
    CDS_Map* map = DsMap_Table().Get(int32_t(real));
    if (!map) return;
    json_object* object = FromMap(map, 0);
    const std::string text = Json_ToText(object, pretty ? JSON_PRETTY : JSON_PLAIN);
    json_object_put(object);
    RValue_SetStringLength(&result, text.data(), uint32_t(text.size()));
}

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The text put in as the "default" member, as is (no escaping): an array's
// text as the member's value, anything else between quotes.
std::string WrapAsDefault(const std::string& text, bool array)
{
    return array ? "{ \"default\" : " + text + " }" : "{ \"default\" : \"" + text + "\" }";
}

// The parsed object of a text, or null. A wrapped text that parses into
// more than its one "default" member (a quote in it closed the member and
// opened others) counts as one that does not parse: text from elsewhere
// cannot add members of its own.
json_object* ParseDecoded(const std::string& text, bool wrapped)
{
    json_object* object = Json_Parse(text.c_str());
    if (json_object_get_type(object) == json_type_object && (!wrapped || json_object_object_length(object) == 1))
        return object;
    if (object) json_object_put(object);
    return nullptr;
}

// The object json_decode builds its map from, or null.
json_object* DecodeObject(const std::string& whole)
{
    const char* text = whole.c_str();
    size_t length = std::strlen(text);
    if (length > 2 && std::memcmp(text, "\xEF\xBB\xBF", 3) == 0) {
        text += 3;
        length -= 3;
    }
    size_t first = 0;
    while (first < length && IsCSpace(text[first])) ++first;
    size_t last = length;
    while (last > first && IsCSpace(text[last - 1])) --last;
    const char open = first < last ? text[first] : 0;
    const char close = first < last ? text[last - 1] : 0;
    const std::string given(text, length);
    const bool asIs = open == '{' && close == '}';
    const std::string parsed = asIs ? given : WrapAsDefault(given, open == '[' && close == ']');
    if (json_object* object = ParseDecoded(parsed, !asIs)) return object;
    return ParseDecoded(WrapAsDefault(parsed, false), true);
}

void F_JsonDecode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    result.AssignReal(-1);
    if (argc < 1) return;
    std::string text;
    if (args[0].Kind() == VALUE_STRING) {
        const char* s = RValue_StringText(&args[0]);
        if (!s) return;
        text = s;
    } else {
        char number[400];
        std::snprintf(number, sizeof number, "%.2f", args[0].AsReal());
        text = number;
    }
    json_object* object = DecodeObject(text);
    if (!object) return;
    int32_t index;
    {
        DsMutexGuard lock;
        index = MapFromJson(object);
    }
    json_object_put(object);
    result.AssignReal(index);
}

void F_JsonStringify(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc < 1) {
        Error_Raise("json_stringify expects a parameter");
        return;
    }
    const bool pretty = argc > 1 && args[1].AsBool();
    json_object* value = Json_FromValue(&args[0]);
    const std::string text = Json_ToText(value, pretty ? JSON_PRETTY : JSON_PLAIN);
    if (value) json_object_put(value);
    RValue_SetStringLength(&result, text.data(), uint32_t(text.size()));
}

void F_JsonParse(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args)
{
    if (argc < 1 || args[0].Kind() != VALUE_STRING) {
        Error_Raise("json_parse : expects a string argument");
        return;
    }
    const char* text = RValue_StringText(&args[0]);
    if (!text) return;
    // A text that parses to null is an error here, as one that does not
    // parse; the fast reader declines both.
    RValue read = RValue_Undefined();
    if (FastParse(&read, text) == FastRead::Done) {
        RValue_ReleaseRefs(&result);
        result = read;
        return;
    }
    json_object* value = Json_Parse(text);
    if (!value) {
        Error_Raise("JSON parse error");
        return;
    }
    const bool ok = Value_FromJson(&result, value);
    json_object_put(value);
    if (!ok) Error_Raise("JSON parse error");
}

}  // namespace

void Json_RegisterBuiltins()
{
    Function_Add("json_encode", F_JsonEncode, -1, 0);
    Function_Add("json_decode", F_JsonDecode, 1, 0);
    Function_Add("json_stringify", F_JsonStringify, -1, 0);
    Function_Add("json_parse", F_JsonParse, 1, 0);
}
