// Points, sizes and rectangles written as text in sheet files: "{x,y}", "{w,h}" and
// "{{x,y},{w,h}}", with any blanks between the parts and numbers in any decimal form.
#pragma once

#include <string_view>

#include "trellis/base/geometry.h"

namespace trellis {

/// Reads "{x,y}"; false (out untouched) when the text is not exactly that shape.
bool parsePointText(std::string_view text, Vec2& out);
/// Reads "{width,height}"; false (out untouched) when the text is not exactly that shape.
bool parseSizeText(std::string_view text, Size& out);
/// Reads "{{x,y},{width,height}}"; false (out untouched) when the text is not that shape.
bool parseRectText(std::string_view text, Rect& out);

}  // namespace trellis
