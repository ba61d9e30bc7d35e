// The reading direction that flows down the view tree (see Directionality in basic_views.h).
#pragma once

namespace tovela::ui {

enum class TextDirection { LeftToRight, RightToLeft };

}  // namespace tovela::ui
