#pragma once

#include "toolkit/string_grid.h"

// The entries grid's two modes and the width of its attribute column.
namespace grid_modes {

// Lines between all cells (the header row draws its own); columns resized by dragging and
// fitted to their text by a double click on their border; smooth scrolling.
constexpr kt::GridOptions kCommonOptions =
    kt::goVertLine | kt::goHorzLine | kt::goColSizing | kt::goDblClickAutoSize | kt::goSmoothScroll;
// View mode selects whole rows and never edits; edit mode edits single cells in place.
constexpr kt::GridOptions kViewOptions = kCommonOptions | kt::goRowSelect;
constexpr kt::GridOptions kEditOptions = kCommonOptions | kt::goEditing;

constexpr int kAttrColumnWidth = 40;
constexpr const char* kAttrHeader = "Атрибуты";

}  // namespace grid_modes
