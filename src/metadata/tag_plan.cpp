/*
 * Answers what a TagPlan would change, judging from its edits alone.
 */
#include "metadata/tag_plan.h"

#include <algorithm>

namespace corvalen::PhotoMetadata {

std::array<MetadataEdit<QString>, 4> TagPlan::xmpEdits() const
{
    return {xmpPhotoshopDateCreated, xmpExifDateTimeOriginal, xmpCreateDate, xmpDescription};
}

bool TagPlan::needsXMPPass() const
{
    const auto edits = xmpEdits();
    return std::any_of(edits.begin(), edits.end(), [](const auto& edit) { return edit.touchesFile(); });
}

bool TagPlan::isEmpty() const
{
    // Comparing with a default plan takes in every field, later additions too; a plan with
    // `asRead` set is therefore not empty.
    return *this == TagPlan();
}

} // namespace corvalen::PhotoMetadata
