#pragma once
// A file list as the main window keeps one without showing it: the files of one folder
// whose names match a pattern, listed by name.

#include <cerrno>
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
    // beginning with a point are hidden files and are not listed. False when the folder cannot
    // be opened or read to its end: it then lists nothing, as an upload must not take a part
    // of the folder for the whole of it.
    bool Refresh();

    int ListCount() const { return static_cast<int>(entries_.size()); }
    const std::string& List(int index) const { return entries_.at(static_cast<std::size_t>(index)); }
    const std::vector<std::string>& Entries() const { return entries_; }

    // Makes every following Refresh fail as a folder does that cannot be read, after this many
    // of its entries with the error given (0: at its opening); a negative count ends that.
    static void FailListingsForTesting(int afterEntries, int error = EIO);

private:
    std::vector<std::string> entries_;
};
