#pragma once
// File names without regard to case, as the editor's files expect them: "Modbus.adr" and
// "modbus.adr" name one file. Only the last component of a path is matched this way; the
// folder part is taken as it stands.

#include <string>
#include <unordered_map>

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

// The same choice for many names in one folder, with the folder read once: a writer that
// creates one file after another in a folder keeps this view of it current with Add, so
// each name costs no second reading of the folder.
class FolderNamesNoCase {
public:
    // Reads the entries of the open folder; the descriptor stays the caller's. A folder that
    // cannot be read gives an empty view.
    explicit FolderNamesNoCase(int folderFd);

    // The entry that is there under this name in any letter case, the first in byte order
    // among them; the name as given when there is none.
    std::string Resolve(const std::string& name) const;
    // Records an entry that has been created under this name.
    void Add(const std::string& name);

private:
    // Each name's lower case (as the comparison without regard to case takes it) to the
    // first entry in byte order that has it.
    std::unordered_map<std::string, std::string> first_;
};

}  // namespace platform
