// From the program's DOS paths to host paths: "\" separates names, "C:\" is a host directory that
// the backend names, and an existing file or directory is found whatever the case of its name.
#pragma once

#include <optional>
#include <string>

namespace platform {

// Nothing when the path names a drive that has no host directory.
std::optional<std::string> map_dos_path(const std::string& dos_path,
                                        const std::string& c_drive_dir);

}  // namespace platform
