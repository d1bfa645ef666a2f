#pragma once
// A file list as the main window keeps one without showing it: the files of one folder
// whose names match a pattern, listed by name.

#include <string>
#include <vector>

class FileList {
public:
    explicit FileList(std::string pattern = "*") : Pattern(std::move(pattern)) {}

    // The pattern ("*.bmp"), matched without regard to case, as the device's file names are.
    std::string Pattern;
    // The folder listed.
    std::string Path;

    // Lists Path again: its files that match the pattern, everything but folders (and links to
    // one), sorted by name without regard to ASCII case (byte order between names that differ
    // only in case). A name that is no regular file (a FIFO, a device, a dangling link) is listed
    // too, so that whoever sends the listed files learns of it instead of missing it. Names
    // beginning with a point are hidden files and are not listed. A folder that cannot be read
    // lists nothing.
    void Refresh();

    int ListCount() const { return static_cast<int>(entries_.size()); }
    const std::string& List(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& Entries() const { return entries_; }

private:
    std::vector<std::string> entries_;
};
