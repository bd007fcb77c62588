// JSON: script values to JSON text and back, through json-c (every json-c
// call of the engine is in Json.cpp).
//
// JSON is the wire format of the game's servers, so the mapping is exact:
// reals are written "%.17g" with ".0" added when the text has neither '.'
// nor 'e'; values JSON cannot hold travel as special texts ("@@nan$$",
// "@@infinity$$", "@@-infinity$$", "@i64@<hex>$i64$"); objects read back as
// structs of class "___struct___", null as a null pointer, booleans as
// reals, integers beyond the 32-bit range as int64.
//
// Depth: parsing and both conversions stop at 128 levels. A value nested
// deeper (or one that holds itself) is written null at that point; a text
// nested deeper does not parse.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "script/RValue.h"

struct json_object;

constexpr int kJsonMaxDepth = 128;

// Text forms of json_object_to_json_string_ext.
enum JsonForm { JSON_PLAIN = 0, JSON_SPACED = 1, JSON_PRETTY = 2 };

// Whether strings beginning with '@' are read as special texts. On by
// default; the game turns it off, since its servers never write them and a
// name a player typed must not arrive as a number.
void Json_SetSpecialTexts(bool on);
bool Json_SpecialTexts();
// Array and object texts longer than this many bytes (16 MiB by default)
// are read on demand, straight into values with no document beside them;
// the fuzz target lowers it so that its short texts take that path too.
void Json_SetOnDemandBytes(size_t bytes);

// Parses a whole text (depth 128); null when it does not parse or its value
// is null. The caller releases the result with json_object_put.
json_object* Json_Parse(const char* text);
// As Json_Parse, and only white space may follow the value.
json_object* Json_ParseWhole(const char* text);
// The text of a JSON value in one of the forms ("null" for null).
std::string Json_ToText(json_object* value, JsonForm form);

// value -> JSON value, or null for what JSON writes as null.
json_object* Json_FromValue(const RValue* value);
// JSON value -> script value (out is released first). False when the
// nesting is deeper than 128 (out is then undefined).
bool Value_FromJson(RValue* out, json_object* value);
// Sets out (released first) to undefined; a missing text gives true; a
// text that does not parse gives false. Texts simdjson reads exactly as
// json-c would go straight into values; the rest through json-c's tree.
bool Json_ParseToValue(RValue* out, const char* text);
// The same through json-c's tree alone: the result Json_ParseToValue must
// give for every text.
bool Json_ParseToValueReference(RValue* out, const char* text);
// The special texts: true and the value when text is one of them.
bool Json_ReadSpecialText(const char* text, RValue* out);

// Maps and JSON text (DsMutex held inside). ToJsonString: the map's text
// in the spaced form, false (text unchanged) when the index names no map.
// FromJsonString: -1 when the text is not a JSON object; otherwise with a
// negative index a new map tree and its index, else the members are added
// to that map (when it exists) and the result is -1.
bool DsMap_ToJsonString(int32_t map, std::string* text);
int32_t DsMap_FromJsonString(const char* text, int32_t map);
// Gives the secure map files their JSON converters.
void Json_InstallSecureMaps();

// Registers json_encode, json_decode, json_stringify and json_parse.
void Json_RegisterBuiltins();
