#include "platform/ui/display_module.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <filesystem>

namespace ui {
namespace {

std::string ExecutableFolder() {
  char path[PATH_MAX];
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  if (length <= 0) return ".";
  std::string folder(path, static_cast<size_t>(length));
  return folder.substr(0, folder.rfind('/') + 1);
}

}  // namespace

std::unique_ptr<Display> LoadDisplayModule(const std::string& file,
                                           const std::vector<std::string>& folders,
                                           std::string* why) {
  const std::string base = ExecutableFolder();
  for (const std::string& folder : folders) {
    std::string path =
        std::filesystem::path((folder.starts_with('/') ? folder : base + folder) + "/" + file)
            .lexically_normal();
    if (access(path.c_str(), F_OK) != 0) continue;
    // The display's libraries stay loaded until the process ends: GTK cannot be unloaded.
    void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
      *why = dlerror();
      return nullptr;
    }
    auto entry = reinterpret_cast<DisplayModuleEntry>(dlsym(module, kDisplayModuleEntry));
    if (!entry) {
      *why = path + " has no " + kDisplayModuleEntry;
      return nullptr;
    }
    return std::unique_ptr<Display>(entry());
  }
  *why = file + " is not installed";
  return nullptr;
}

}  // namespace ui
