// The program's resources: menu 110, accelerator table 128 and the dialog templates.
#pragma once

#include <memory>

#include "platform/dialog.h"
#include "platform/menu.h"
#include "resources/resource_ids.h"

// A new copy of a menu resource (null for an id that is not one).
std::unique_ptr<platform::Menu> LoadMenuResource(int id);
// An accelerator table (empty for an id that is not one).
platform::AcceleratorTable LoadAcceleratorResource(int id);
// A dialog template (null for an id that is not one). The templates live for the program.
const platform::DialogTemplate* FindDialogTemplate(int id);
