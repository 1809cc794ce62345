// The entry point of the display module: the program finds it by name when it opens a display.
#include "platform/ui/display_module.h"
#include "platform/ui/wx/wx_display.h"

extern "C" ui::Display* ui_create_display() { return CreateWxDisplay().release(); }
