#pragma once
// Everything a window of the skin needs, in one include.

#include "ui/engine/button.h"
#include "ui/engine/container.h"
#include "ui/engine/control.h"
#include "ui/engine/dialog_builder.h"
#include "ui/engine/dpi.h"
#include "ui/engine/edit.h"
#include "ui/engine/image.h"
#include "ui/engine/label.h"
#include "ui/engine/list.h"
#include "ui/engine/media.h"
#include "ui/engine/menu.h"
#include "ui/engine/paint_manager.h"
#include "ui/engine/resources.h"
#include "ui/engine/scroll_bar.h"
#include "ui/engine/ui_defs.h"
#include "ui/engine/window.h"
