// json_encode, json_decode, json_stringify and json_parse.
#include <json-c/json.h>

#include <string>

#include "data/ds_common.h"
#include "data/ds_map.h"
#include "data/ds_pool.h"
#include "data/json.h"
#include "runtime/convert.h"
#include "runtime/error.h"
#include "runtime/function_table.h"
#include "runtime/shared_string.h"

namespace {

int PrintFlags(int argc, RValue* args, int n) {
    return argc > n && Arg_GetBool(args, n) ? JSON_C_TO_STRING_PRETTY : 0;
}

void SetJsonText(RValue& result, json_object* json, int flags) {
    RValue_SetString(&result, json_object_to_json_string_ext(json, flags));
    json_object_put(json);
}

}  // namespace

// (map index[, pretty]): the map's JSON text; "" for an index that names no map.
void F_JsonEncode(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    const int32_t index = argc > 0 ? Arg_GetInt32(args, 0) : -1;
    DsMutexLock hold;
    CDS_Map* map = g_DsMapPool.Get(index);
    if (!map) {
        RValue_SetString(&result, "");
        return;
    }
    SetJsonText(result, DsMap_ToJson(*map), PrintFlags(argc, args, 1));
}

// (text): a new map built from the text, or -1. A number is taken as the text of its value.
void F_JsonDecode(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    if (args[0].Kind() == KIND_STRING) {
        result = static_cast<double>(Json_DecodeText(args[0].AsCString()));
        return;
    }
    char text[400];
    std::snprintf(text, sizeof text, "{ \"default\" : \"%.2f\" }", Arg_GetReal(args, 0));
    result = static_cast<double>(Json_DecodeText(text));
}

// (value[, pretty]): the value's JSON text.
void F_JsonStringify(RValue& result, VXObjectBase*, VXObjectBase*, int argc, RValue* args) {
    if (argc < 1) {
        Runtime_ReportError("json_stringify expects a parameter");
        return;
    }
    std::string text;
    Json_Stringify(args[0], PrintFlags(argc, args, 1) != 0, text);
    RValue_SetString(&result, text.c_str(), static_cast<int32_t>(text.size()));
}

// (text): the script value of the text.
void F_JsonParse(RValue& result, VXObjectBase*, VXObjectBase*, int, RValue* args) {
    if (args[0].Kind() != KIND_STRING) {
        Runtime_ReportError("json_parse : expects a string argument");
        return;
    }
    if (!Json_ParseText(result, args[0].AsCString())) Runtime_ReportError("JSON parse error");
}

void JsonBuiltins_Register() {
    Function_Add("json_encode", F_JsonEncode, -1);
    Function_Add("json_decode", F_JsonDecode, 1);
    Function_Add("json_stringify", F_JsonStringify, -1);
    Function_Add("json_parse", F_JsonParse, 1);
}
