// The icon designs of the 21 tools that have a toolbar button. Each function
// builds its shapes and rasterises the tool's icon and cursor; the tool's
// descriptor calls it once per process and keeps the result. Select, Eraser,
// Line, Paint, Pick material, Orbit, Pan and Zoom use the icon itself as
// cursor; the others a crosshair with the icon beside it.
#pragma once

#include "tools/IconRaster.h"

namespace tools {

ToolIconImages MakeSelectIcon();
ToolIconImages MakeEraserIcon();
ToolIconImages MakeLineIcon();
ToolIconImages MakeFreehandIcon();
ToolIconImages MakeArcIcon();
ToolIconImages MakeRectangleIcon();
ToolIconImages MakeCircleIcon();
ToolIconImages MakePolygonIcon();
ToolIconImages MakeExtrudeIcon();
ToolIconImages MakeOffsetIcon();
ToolIconImages MakeSweepIcon();
ToolIconImages MakeMoveIcon();
ToolIconImages MakeRotateIcon();
ToolIconImages MakeScaleIcon();
ToolIconImages MakeFlipIcon();
ToolIconImages MakeMeasureIcon();
ToolIconImages MakePaintIcon();
ToolIconImages MakePickMaterialIcon();
ToolIconImages MakeOrbitIcon();
ToolIconImages MakePanIcon();
ToolIconImages MakeZoomIcon();

}  // namespace tools
