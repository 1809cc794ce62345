// The desktop display as a module that the program loads only when it opens a display, so that
// the program itself needs none of the desktop's libraries. A module exports one C function,
// named kDisplayModuleEntry, that makes its display; the caller owns what it returns.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/display.h"

namespace ui {

inline constexpr char kDisplayModuleEntry[] = "ui_create_display";
using DisplayModuleEntry = Display* (*)();

// Loads the module `file` from the first of `folders` that holds it (a relative folder is taken
// from the executable's own folder) and makes its display. Null when there is none or it does
// not load, with the reason in *why.
std::unique_ptr<Display> LoadDisplayModule(const std::string& file,
                                           const std::vector<std::string>& folders,
                                           std::string* why);

}  // namespace ui
