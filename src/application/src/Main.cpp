// Process entry. For now only the command line stands; the window, document
// session and other roles arrive with the application shell.
#include <cstdio>
#include <cstring>

namespace {

constexpr const char* kHelp =
    "Zeltrav - a desktop 3D modeller\n"
    "Usage: zeltrav [OPTIONS] [model]\n"
    "\n"
    "Positionals:\n"
    "  model TEXT                  Project (.zelt) or SketchUp (.skp) file to open\n"
    "\n"
    "Options:\n"
    "  -h,--help                   Print this help message and exit\n";

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-h") == 0 || std::strcmp(argv[i], "--help") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
    }
    std::fputs(kHelp, stdout);
    std::fputs("\nThe modelling window is not built yet.\n", stdout);
    return 0;
}
