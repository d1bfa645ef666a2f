#pragma once
// The installation's default login password: the default of the control's Password
// property. It is a setting read at run time, never a value in the program.
//
// It lives in a file of its own: the file named by the environment variable
// LODRIX_PASSWORD_FILE, else "tarvo/lodrix-password" in the user's configuration folder
// ($XDG_CONFIG_HOME, or ~/.config). Its first line (without its line end) is the password.
// The file must be a regular file of the process's own user, readable by its owner only:
// one that its group or other users may read or write, that belongs to another user, that is
// not a regular file (a folder, a FIFO, a device) or that cannot be read is ignored, with a
// one-line warning on standard error that names the file. The password itself is never
// logged, shown or printed.

#include <string>

namespace lodrix {

constexpr const char* kPasswordFileSetting = "LODRIX_PASSWORD_FILE";

// Where the password file is looked for; "" when no location can be made out.
std::string PasswordFileLocation();

// The password of the file; "" when there is no file, it cannot be read, or it is ignored.
std::string DefaultPassword();

}  // namespace lodrix
