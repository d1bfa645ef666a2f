#pragma once
// File names without regard to case, as the editor's files expect them: "Modbus.adr" and
// "modbus.adr" name one file. Only the last component of a path is matched this way; the
// folder part is taken as it stands.

#include <string>

namespace platform {

// The path of the file that is there under this name in any letter case: among the folder's
// entries whose names equal the last component without regard to case, the first in byte
// order; the path unchanged when there is none (or the folder cannot be listed).
//
// The choice depends only on what lies in the folder, not on the case asked for, so every
// reader and writer that names the file in any case reaches the same one. Readers open the
// resolved path and find the file whatever its case; writers write to it and so replace the
// file that is there, keeping its name, instead of leaving a second one beside it. A file
// that is not there yet is created under the name as given.
std::string ResolvePathNoCase(const std::string& path);

}  // namespace platform
