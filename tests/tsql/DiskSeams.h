// The engine's file layer as the tests make the disk behave: a folder's sync that
// fails, another file system given the same device number. Each holds for the life
// of its object, in this process only, and puts the system's own back when it ends.
#pragma once

#include "EngineImpl.h"
#include "LogMarks.h"

#include <cerrno>

namespace kvtsqltest {

// Every folder's sync fails, as on a disk that does not take a new name.
class FolderSyncFails {
public:
    FolderSyncFails()
        : before(kvtsql::replaceFolderSync([](const QString&) {
              errno = EIO;
              return false;
          }))
    {
    }
    ~FolderSyncFails() { kvtsql::replaceFolderSync(before); }
    FolderSyncFails(const FolderSyncFails&) = delete;
    FolderSyncFails& operator=(const FolderSyncFails&) = delete;

private:
    kvtsql::FolderSync before;
};

// Every file system tells the identity given (another disk mounted at the same
// place under the same device number tells its own): identity(fd) is asked.
class FileSystemIdentityAs {
public:
    explicit FileSystemIdentityAs(kvtsql::FileSystemIdentity identity) : before(kvtsql::replaceFileSystemIdentity(identity)) {}
    ~FileSystemIdentityAs() { kvtsql::replaceFileSystemIdentity(before); }
    FileSystemIdentityAs(const FileSystemIdentityAs&) = delete;
    FileSystemIdentityAs& operator=(const FileSystemIdentityAs&) = delete;

private:
    kvtsql::FileSystemIdentity before;
};

} // namespace kvtsqltest
