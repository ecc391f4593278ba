// JSON conversion between script values and text, over json-c. Two forms: the value form
// (json_stringify/json_parse: structs and arrays) and the data-structure form
// (json_encode/json_decode: ds_maps with nested maps and lists). 64-bit integers that no
// double holds and the non-finite reals travel as marker strings.
#pragma once

#include <cstdint>
#include <string>

#include "runtime/value.h"

struct json_object;
struct VXObjectBase;
struct RefDynamicArrayOfRValue;
class CDS_Map;

// Script values nested deeper than this convert as null (the conversion nests one call per level).
constexpr int32_t JSON_MAX_NESTING = 512;

// The value's JSON text as json-c prints the tree of Json_FromValue (flags 0, or pretty
// printing), written directly from the value. Takes DsMutex.
void Json_Stringify(const RValue& value, bool pretty, std::string& out);
// Script value -> new JSON value (null for JSON null). Takes DsMutex.
json_object* Json_FromValue(const RValue& value);
// The struct's members, then those of its prototypes, without methods and unset members.
json_object* Struct_ToJson(VXObjectBase* object);
// One member per map entry, in the map's iteration order.
json_object* DsMap_ToJson(const CDS_Map& map);

// JSON value -> script value (value form); null JSON gives a null pointer value.
void Json_ToValue(RValue& out, json_object* json);
// The out value becomes undefined; a null text gives true, text that does not parse false.
// Plain JSON is read by Json_ParsePlain, any other text by json-c.
bool Json_ParseText(RValue& out, const char* text);
// The value of `length` bytes of plain JSON (see json_plain.cpp), the same as json-c's tree of
// it converted; false, with the out value untouched, for any other text.
bool Json_ParsePlain(RValue& out, const char* text, size_t length);
// The value of a marker string ("@@nan$$", "@@infinity$$", "@@-infinity$$", "@i64@<hex>$i64$")
// or else the string itself.
void Json_StringToValue(RValue& out, const char* text);
// What the value form makes of a JSON object, array and integer, and how a member is added.
VXObjectBase* Json_NewStruct(RValue& out);
RefDynamicArrayOfRValue* Json_NewArray(RValue& out, int32_t length);
void Json_IntegerToValue(RValue& out, int64_t value);
void Json_PutMember(VXObjectBase* object, const char* key, const RValue& value);

// Data-structure form. Each returns the new structure's index (entered in its pool).
int32_t Json_ObjectToDsMap(json_object* object);
int32_t Json_ArrayToDsList(json_object* array);
void Json_ScalarToValue(RValue& out, json_object* json);
// Parses text holding an object: a negative index makes a new map (its index returned);
// otherwise the members are added to that map and -1 returned. -1 when the text does not
// parse or holds no object.
int32_t Json_TextToDsMap(const char* text, int32_t mapIndex);
// The map's JSON text (json-c's default spaced printing) replaces `text`; nothing happens for
// an index that names no map.
void DsMapToJsonText(int32_t mapIndex, std::string& text);
// json_decode of a text: a new map's index or -1.
int32_t Json_DecodeText(const char* text);

// Registers json_encode, json_decode, json_stringify and json_parse.
void JsonBuiltins_Register();
