#include "desktop_loader.h"

#ifdef POMARIA_DESKTOP_MODULE

#include <dlfcn.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "desktop/desktop_module.h"

namespace pomaria::host {

int runDesktopFromModule(int frameWidth, int frameHeight, const std::function<bool()>& launch) {
    // Only from the program's own folder: never a path from the environment or the current
    // folder, which could make the program run code that is not its own.
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) {
        std::fprintf(stderr, "pomaria: the program's folder is unknown (%s)\n",
                     ec.message().c_str());
        return -1;
    }
    const std::string module = (program.parent_path() / POMARIA_DESKTOP_MODULE).string();
    // Never closed: SDL and the audio libraries leave exit handlers behind.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "pomaria: the desktop module cannot be loaded: %s\n", ::dlerror());
        return -1;
    }
    using Run = decltype(&pomaria_run_desktop);
    auto run = reinterpret_cast<Run>(::dlsym(handle, "pomaria_run_desktop"));
    if (!run) {
        std::fprintf(stderr, "pomaria: %s has no desktop entry point\n", module.c_str());
        return -1;
    }
    return run(frameWidth, frameHeight, &launch);
}

}  // namespace pomaria::host

#endif
