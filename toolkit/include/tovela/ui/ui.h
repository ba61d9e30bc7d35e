// Everything of the view toolkit's core, for app code.
#pragma once

#include "tovela/ui/basic_views.h"
#include "tovela/ui/display_list.h"
#include "tovela/ui/element.h"
#include "tovela/ui/focus.h"
#include "tovela/ui/geometry.h"
#include "tovela/ui/input_events.h"
#include "tovela/ui/input_views.h"
#include "tovela/ui/layout.h"
#include "tovela/ui/platform.h"
#include "tovela/ui/render_box.h"
#include "tovela/ui/render_object_view.h"
#include "tovela/ui/text_direction.h"
#include "tovela/ui/text_measurer.h"
#include "tovela/ui/view.h"
#include "tovela/ui/view_binding.h"
