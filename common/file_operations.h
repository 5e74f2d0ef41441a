#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The panel's file-system operations. Failures of the operations that can fail are
// raised as zu::zu_error_t whose text is the path concerned and the system's error
// text.
namespace file_operations {

// The size `lstat` reports for a regular file; 0 for anything else or on failure.
std::int64_t filesize(const std::string& path);

// True when `lstat` succeeds, so also for a dangling symbolic link.
bool file_or_link_exists(const std::string& path);

// Links followed: the path exists and is not a directory.
bool file_exists(const std::string& path);

// Links followed: the path exists and is a directory.
bool directory_exists(const std::string& path);

// Creates the directory (0777 less the umask); an existing directory is no error.
// With `recursive` the missing parents are made first, and failures are reported
// on standard error instead of being raised.
void create_dir(const std::string& path, bool recursive);
void create_dir_recursive(const std::string& path);

// The full paths of the directory's entries: subdirectories sorted, then the rest sorted.
std::vector<std::string> get_file_list(const std::string& directory);

// Removes a file, a link (not its target) or a whole tree; a missing path is no error.
void remove(const std::string& path);

// `directory` joined with the last name of `file`; nothing is looked at on disk.
std::string get_new_filename(const std::string& file, const std::string& directory);

// Makes `target` as a new file with the contents and permission bits of the regular
// file `source`. An existing target is refused and left untouched; a copy that fails
// part-way removes what it had written.
void copy_file(const std::string& source, const std::string& target);

// Moves `source` to `target`, across file systems by copying and then removing the
// source. An existing target is never replaced; a failed copy leaves the source whole,
// and the target never holds part of the file.
void move_file(const std::string& source, const std::string& target);

// Opens the absolute folder `path` one name at a time and gives its descriptor. A
// symbolic link on the way is followed only when root or this process's user owns it:
// a link that another user may change must not lead a privileged panel into a folder
// of that user's choice. A refused link, a name that is no folder or a missing one
// throws zu_error_t.
int open_folder(const std::string& path);

// Writes the contents of the open regular file `from` (read from its start) to a new
// private file (mode 0600, this process's user) in the open folder `folder`, which
// takes the name `name` only once it is whole and on disk: `name` never holds part of
// the file. `finish`, when given, gets the temporary file's descriptor after the
// content (to set its owner and mode, which so never reach a partial file). `note`,
// when given, learns the temporary file's name before the file is made, so that a
// caller can find it after a crash. An existing target is replaced only with
// `replace`. The folder is synced once the name is there. On failure nothing is left
// behind.
void copy_into_place(int from, int folder, const std::string& name, bool replace,
                     const std::function<void(int)>& finish = std::function<void(int)>(),
                     const std::function<void(const std::string&)>& note = std::function<void(const std::string&)>());
// The same, with the folder of `target` opened as it stands.
void copy_into_place(int from, const std::string& target, bool replace,
                     const std::function<void(int)>& finish = std::function<void(int)>());

// Makes what was made, renamed or removed in the open folder (AT_FDCWD for the working
// folder) durable, so that a power cut cannot keep a later removal and lose it. A
// failure throws zu_error_t naming `entry`, a name in that folder.
void sync_folder(int folder, const std::string& entry);
// The same for the folder that holds `path`.
void sync_folder_of(const std::string& path);

// Renames `source` to `target`; an existing target is replaced only with `replace`.
void rename_file(const std::string& source, const std::string& target, bool replace);
// The same between names in open folders (AT_FDCWD for the working folder); errors
// name `source`.
void rename_at(int source_folder, const std::string& source, int target_folder, const std::string& target,
               bool replace);

}  // namespace file_operations
