// The skeleton JSON reader (format 4.0, on json-c). Regions of region and mesh attachments are
// resolved in the atlas given (an attachment whose region the atlas lacks refuses the skeleton).
// A skeleton whose `spine` version is not 4.0.x is refused: a newer export would not pose right.
//
// Bad input never crashes the reader: wrong types, unknown bone, slot, skin or attachment names,
// indices out of range, weighted vertices naming missing bones, cycles of linked meshes and
// counts larger than the text could hold are refused with an error that names the element and
// what is wrong.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "skeleton/skeleton_data.h"

namespace skel {

class Atlas;

class SkeletonJson {
public:
    explicit SkeletonJson(const Atlas* atlas) : atlas_(atlas) {}

    float scale = 1;  // applied to every position and length as the data is read

    // Null on failure, with Error() saying why.
    std::unique_ptr<SkeletonData> Read(std::string_view json);
    const std::string& Error() const { return error_; }

private:
    const Atlas* atlas_;
    std::string error_;
};

}  // namespace skel
