// The one check every file the program opens by a name it was given goes
// through. A name the operator gives can stand for a FIFO, a device, a
// socket or a folder as well as a file: opening a FIFO waits for a writer
// that never comes, a device such as /dev/zero reads without end, and a
// device node that a written file replaces is gone. So a file is opened
// without waiting (O_NONBLOCK), looked at through its descriptor (no other
// file can take its place between the look and the read), and taken only
// when it is a plain file; and a whole file is read only up to a bound
// that fits its kind.
//
// Each refusal says why after "cannot be read: ": the system's reason for
// a name that cannot be opened ("No such file or directory"; a folder "Is
// a directory"), or "not a plain file but a FIFO" (a device, a socket; with
// O_NOFOLLOW a symbolic link).
//
// Any thread; nothing here keeps state.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace Platform {

// What a name stands for, as far as reading it goes.
enum class FileKind { kPlain, kFolder, kFIFO, kDevice, kSocket, kLink, kOther };

FileKind KindOf(mode_t mode);

// "not a plain file but a FIFO" ...; for a folder the system's text of
// EISDIR; empty for a plain file.
std::string NotPlainText(FileKind kind);

// The outcome of an open: the descriptor (O_CLOEXEC, blocking again once
// taken), or -1 with the host's error number, or with the kind of what the
// name stands for when that is no plain file (error 0 then).
struct OpenedFile {
  int fd = -1;
  int error = 0;
  FileKind kind = FileKind::kPlain;
  std::uint64_t size = 0;  // the descriptor's, when it was opened
  // "cannot be read: " and the reason, for a failed open.
  std::string Why() const;
};

// What else a name may stand for: a log that is only written may go to a
// device (/dev/null takes it), which never waits on its own.
enum class AlsoTaken { kNothing, kDevice };

// Opens the plain file `path` with the open(2) flags (O_RDONLY, O_RDWR,
// O_CREAT ... ; O_NONBLOCK and O_CLOEXEC are added) and `mode` for a file
// it creates. Never waits: what is no plain file (nor what `also` takes) is
// refused by its kind and closed again. With O_NOFOLLOW a symbolic link at
// the path's end is refused as one, and nothing it points to is opened.
OpenedFile OpenPlainFile(const char* path, int flags, mode_t mode = 0666, AlsoTaken also = AlsoTaken::kNothing);
// The same for a name within the folder open as `folder` (openat(2)).
OpenedFile OpenPlainFileAt(int folder, const char* name, int flags, mode_t mode = 0666,
                           AlsoTaken also = AlsoTaken::kNothing);

// TRUE when `path` names a plain file (symbolic links followed); FALSE with
// why otherwise ("cannot be read: " and the reason). For the callers that
// cannot hand a descriptor on (the dynamic loader).
bool IsPlainFile(const char* path, std::string& why);

// The whole plain file `path` into bytes, when it holds at most `longest`
// bytes; FALSE with why ("cannot be read: " and the reason, or
// "holds more than <longest> bytes"). `flags` are added to the open's
// (O_NOFOLLOW).
bool ReadPlainFile(const char* path, std::size_t longest, std::string& bytes, std::string& why, int flags = 0);
// The same from a file just opened above; it stays open. One read where
// the file holds the size it had when it was opened.
bool ReadOpenedFile(const OpenedFile& file, std::size_t longest, std::string& bytes, std::string& why);
// The same for a name within the folder open as `folder`, as a start reads
// many small files: a look by name, an open that never waits, a look
// through the descriptor, one read where its size holds, and the close;
// the descriptor stays non-blocking, which the read of a plain file does
// not heed. The host's error number of a failed open in `error` (0 for
// what is no plain file, ENOENT for a name gone).
bool ReadPlainFileAt(int folder, const char* name, int flags, std::size_t longest, std::string& bytes,
                     std::string& why, int& error);

}  // namespace Platform
