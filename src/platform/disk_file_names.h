#pragma once
// File names. The file system's names are UTF-8; the program holds a name as its other texts,
// in Windows-1252, so that titles, lists and typed names show and edit it as the user wrote it.
// Each stretch of non-ASCII bytes is converted on its own. A stretch that is already UTF-8 (one
// with characters Windows-1252 lacks, which the program keeps as the file system gave it) stays
// as it is either way, so that converting twice does no harm, and a UTF-8 name from the file
// system goes back to it byte for byte: DiskFileName(FileNameFromDisk(name)) == name.
#include <string>
#include <string_view>

namespace win {

std::string DiskFileName(std::string_view name);      // the program's name -> the file system's
std::string FileNameFromDisk(std::string_view name);  // the file system's name -> the program's
// DiskFileName, but a file that exists under the program's bytes themselves (a single-byte name
// made elsewhere) keeps that name, so that it still opens, and so does a new file in a folder
// that exists only under them.
std::string ExistingDiskFileName(std::string_view name);
// The program's text as a terminal shows it (UTF-8), for messages written to stdout and stderr.
std::string TerminalText(std::string_view text);

}  // namespace win
