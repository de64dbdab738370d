#include "core/base/graphics_driver_residency.h"

#include <dlfcn.h>
#include <link.h>

#include <string>
#include <vector>

namespace mistvale {

void keepGraphicsDriverLoaded() {
  // The names are gathered first: dl_iterate_phdr holds the loader's list lock while it calls
  // back, so the objects are opened again only once it has returned.
  std::vector<std::string> loaded;
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void* names) -> int {
        // The program itself has no file name here; it never unloads.
        if (info->dlpi_name != nullptr && info->dlpi_name[0] != '\0') {
          static_cast<std::vector<std::string>*>(names)->emplace_back(info->dlpi_name);
        }
        return 0;
      },
      &loaded);
  for (const std::string& name : loaded) {
    // RTLD_NOLOAD finds the object already there and loads nothing; RTLD_NODELETE marks it to
    // stay until the process ends, also after the reference taken here is given back.
    if (void* handle = dlopen(name.c_str(), RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE)) {
      dlclose(handle);
    }
  }
}

}  // namespace mistvale
