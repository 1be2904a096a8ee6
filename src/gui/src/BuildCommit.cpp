// The commit id comes from the build (see gui/CMakeLists.txt), on this file only.
#include "gui/MainWindow.h"

namespace gui {

const char* CommitId() { return ZELTRAV_COMMIT; }

}  // namespace gui
