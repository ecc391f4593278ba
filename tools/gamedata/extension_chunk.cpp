/*
 * Serialises extension packages into nested offset lists: packages, then each package's files and
 * options, then each file's functions. Every list is written as a count with placeholder slots,
 * and a slot is pointed at its record at the moment that record starts, so nothing needs to be
 * measured beforehand. Option values pass through Base64 on the way.
 */
#include "tools/gamedata/extension_chunk.h"

namespace gamedata {

namespace {

// Each three bytes become four characters of six bits each, so "Man" gives "TWFu"; an empty text
// gives an empty result.
std::string Base64(const std::string& text) {
    static const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    size_t i = 0;
    for (; i + 2 < text.size(); i += 3) {
        const uint32_t v = static_cast<uint8_t>(text[i]) << 16 | static_cast<uint8_t>(text[i + 1]) << 8 |
                           static_cast<uint8_t>(text[i + 2]);
        for (int s = 18; s >= 0; s -= 6) out += kAlphabet[(v >> s) & 63];
    }
    // One or two bytes may be left over, and padding fills the group to four characters: "Ma"
    // gives "TWE=" and "M" gives "TQ==".
    const size_t rest = text.size() - i;
    if (rest) {
        uint32_t v = static_cast<uint8_t>(text[i]) << 16;
        if (rest == 2) v |= static_cast<uint8_t>(text[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// A list of placeholders (count, then one u32 each), written where the payload stands now.
std::vector<uint32_t> PlaceholderList(PayloadBuilder& b, size_t count) {
    b.U32(static_cast<uint32_t>(count));
    std::vector<uint32_t> slots;
    for (size_t i = 0; i < count; ++i) slots.push_back(b.Placeholder());
    return slots;
}

}  // namespace

PayloadBuilder BuildExtensionChunk(const std::vector<std::optional<ExtensionPackageDef>>& packages) {
    PayloadBuilder b;
    const std::vector<uint32_t> packageSlots = PlaceholderList(b, packages.size());
    for (size_t p = 0; p < packages.size(); ++p) {
        // The package keeps its slot, so later packages keep their indices.
        if (!packages[p]) continue;
        const ExtensionPackageDef& package = *packages[p];
        b.PointHere(packageSlots[p]);
        b.String(package.folderName);
        b.String(package.name);
        b.String(package.version);
        b.String(package.fourth);
        // Both list offsets sit in the fixed part of the record because the lists vary in length;
        // the option list can only be placed once all files and functions are written.
        const uint32_t fileList = b.Placeholder();
        const uint32_t optionList = b.Placeholder();
        b.PointHere(fileList);
        const std::vector<uint32_t> fileSlots = PlaceholderList(b, package.files.size());
        for (size_t f = 0; f < package.files.size(); ++f) {
            const ExtensionFileDef& file = package.files[f];
            b.PointHere(fileSlots[f]);
            // The final function goes before the init function here, the reverse of the struct's
            // order.
            b.String(file.name);
            b.String(file.finalFunction);
            b.String(file.initFunction);
            b.I32(file.kind);
            const std::vector<uint32_t> functionSlots = PlaceholderList(b, file.functions.size());
            for (size_t k = 0; k < file.functions.size(); ++k) {
                const ExtensionFunctionDef& fn = file.functions[k];
                b.PointHere(functionSlots[k]);
                b.String(fn.name);
                b.I32(fn.id);
                b.I32(fn.kind);
                b.I32(fn.returnType);
                b.String(fn.externalName);
                b.I32(static_cast<int32_t>(fn.argumentTypes.size()));
                for (int32_t t : fn.argumentTypes) b.I32(t);
            }
        }
        b.PointHere(optionList);
        const std::vector<uint32_t> optionSlots = PlaceholderList(b, package.options.size());
        for (size_t o = 0; o < package.options.size(); ++o) {
            b.PointHere(optionSlots[o]);
            b.String(package.options[o].name);
            b.String(Base64(package.options[o].value));
            b.I32(package.options[o].kind);
        }
    }
    return b;
}

}  // namespace gamedata
