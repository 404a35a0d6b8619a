// The rules of a build's lock file (see exclusive_lock in files.h) that are
// the same on every system: its mark, its record, when the record is obeyed
// and what a build is told. How the file is opened, locked and replaced is
// the system's: station/platform/lock_file_posix.cpp and
// station/platform/lock_file_win32.cpp.
#pragma once

#include <string>
#include <vector>

#include "files.h"

namespace zarv::station::core::files {

// What a build looks at in a lock file it found, with the file locked.
struct lock_look {
    bool own = false;               // the user's (POSIX: its uid; Windows: its owner)
    bool others_may_write = false;  // POSIX: a write bit for group or others
    bool one_name = false;          // no hard link elsewhere
    bool writable = false;          // opened for writing
    bool sealed = true;             // POSIX: not written since a build last wrote it
    std::string identity;           // DEVICE:INODE, on Windows volume and file index
    std::string bytes;              // what it holds
};

// Why a build gave up on the lock of index_name.
std::string lock_held(const std::string &index_name, const std::string &path, double seconds);

// The first line of a lock file a build made.
std::string lock_mark(const std::string &identity);

// Why the record in a lock file may not be obeyed, or "".
std::string not_obeyed(const lock_look &look);

// The record of a lock file that begins with its mark: the lines after it.
std::vector<std::string> records_after_mark(const std::string &bytes);

// A lock file's bytes: its mark, then the record, a line each.
std::string lock_text(const std::string &mark, const std::vector<std::string> &record);

// Whether the record of the lock file found is obeyed; `note` is told why
// not.
bool obeyed(const lock_look &look, const std::string &why, bool replaced,
            const std::string &failure, const std::string &path, const notes &note);

// A name beside the lock for the new lock file that is to take its place.
std::string fresh_lock_name(const std::string &path);

// "DEVICE:INODE" of an identity.
std::string identity_text(const identity &id);

}  // namespace zarv::station::core::files
